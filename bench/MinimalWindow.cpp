// SPDX-License-Identifier: MIT
// The floor for any Qt program that shows a window: a plain QWidget the size
// of our main window, with nothing in it. Start-up and memory are measured
// against it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Small window"));
    window.setFixedSize(536, 334);
    window.show();
    return application.exec();
}
