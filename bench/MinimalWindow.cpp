// The yardstick for start-up time and memory: the least Qt program with our
// window's furniture (the menu bar with the same menus, a white area of the
// same size, thirteen small buttons with the same glyphs down its left
// side) and none of our drawing.
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));

    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&Arkiv"));
    file->addAction(QStringLiteral("&Nytt"));
    file->addAction(QStringLiteral("&Spara"));
    file->addSeparator();
    file->addAction(QStringLiteral("&Avsluta"));
    window.menuBar()->addMenu(QStringLiteral("Hjälp"))->addAction(QStringLiteral("Om"));

    auto* area = new QWidget;
    area->setFixedSize(536, 313);
    QPalette white = area->palette();
    white.setColor(QPalette::Window, Qt::white);
    area->setPalette(white);
    area->setAutoFillBackground(true);
    for (int i = 0; i < 13; ++i) {
        auto* button = new QPushButton(area);
        button->setGeometry(0, 24 * i, 49, 25);
        button->setIcon(QIcon(QStringLiteral(":/glyphs/BitBtn%1.bmp").arg(14 + i)));
    }
    window.setCentralWidget(area);

    window.show();
    return application.exec();
}
