// SPDX-License-Identifier: MIT
// Qt's own texts in the user's language, the program's own as they are, on a
// real desktop. Run once under LANG=sv_SE.UTF-8 and once under C.UTF-8: the
// save dialog's title (as the window manager has it) and its buttons (as a
// screen reader finds them) in Swedish and in English; the menus, the About
// box and the error box's texts the same under both.
#include "QtTestMain.h"
#include "platform/TSaveDialog.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWindow>

namespace {

struct DialogTexts {
    QString title, accept, reject;
};

// What Qt's own dialog says in each language the test runs under.
DialogTexts Expected() {
    if (QLocale::system().language() == QLocale::Swedish)
        return {"Spara som", "Spara", "Avbryt"};
    return {"Save As", "Save", "Cancel"};
}

// The names a screen reader finds on the push buttons under `iface`, shown ones only.
void ButtonNames(QAccessibleInterface* iface, QStringList& names) {
    for (int i = 0; iface && i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        if (child->role() == QAccessible::PushButton && !child->state().invisible)
            names << child->text(QAccessible::Name);
        ButtonNames(child, names);
    }
}

// The title the window manager shows: the window's _NET_WM_NAME on the server.
QString TitleOnServer(const QWidget* window) {
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window->windowHandle()->winId()), "_NET_WM_NAME"});
    if (!xprop.waitForFinished(30000))
        return "(xprop did not answer)";
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype quote = out.indexOf('"');
    return quote < 0 ? out : out.mid(quote + 1).chopped(1);
}

// Runs `look` on the modal window of class T once it is on screen, from
// inside its own event loop, then closes it. Polled on a timer, never waited
// for in place: the window's loop must be the innermost one. After a minute
// whatever modal window is up is closed, so the test fails and never hangs.
template <class T, class F> void WhenShown(F look, int polls = 6000) {
    QTimer::singleShot(10, [look, polls] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal && modal->windowHandle() && modal->windowHandle()->isExposed()) {
            look(modal);
            modal->close();
        } else if (polls > 0) {
            WhenShown<T>(look, polls - 1);
        } else if (QWidget* other = QApplication::activeModalWidget()) {
            other->close();
        }
    });
}

} // namespace

class DialogLanguageTest : public QObject {
    Q_OBJECT

    WindowFixture w;

  private slots:
    void initTestCase() {
        const QString lang = qEnvironmentVariable("LANG");
        qInfo("LANG=%s: %s", qPrintable(lang),
              qPrintable(QLocale::languageToString(QLocale::system().language())));
        QVERIFY2(lang.startsWith("sv_SE") || lang.startsWith("C"),
                 "run under LANG=sv_SE.UTF-8 or C.UTF-8");
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    }
    void init() {
        // A window manager on a busy machine may take longer than the
        // fixture's few seconds to show the window.
        if (!w.open())
            QVERIFY(QTest::qWaitForWindowExposed(&w.form(), 60000));
    }
    void cleanup() {
        TSaveDialog::SetAnswerer({});
        w.close();
    }

    void saveDialogSpeaksTheUsersLanguage() {
        const DialogTexts expected = Expected();
        QString title, titleOnServer;
        QStringList buttons;
        WhenShown<QFileDialog>([&](QFileDialog* dialog) {
            title = QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name);
            titleOnServer = TitleOnServer(dialog);
            ButtonNames(QAccessible::queryAccessibleInterface(dialog), buttons);
        });
        w.choose("Spara1");
        QCOMPARE(title, expected.title);
        QCOMPARE(titleOnServer, expected.title);
        QVERIFY2(buttons.contains(expected.accept) && buttons.contains(expected.reject),
                 qPrintable(buttons.join(", ")));
        const DialogTexts english{"Save As", "Save", "Cancel"};
        if (expected.accept != english.accept)
            QVERIFY2(!buttons.contains(english.accept) && !buttons.contains(english.reject),
                     qPrintable(buttons.join(", ")));
    }

    void programsOwnTextsStayAsTheyAre() {
        QCOMPARE(w.form().windowTitle(), QString("pLuMeRo"));
        QCOMPARE(w.find<QMenu>("Avsluta1")->title(), QString("&Arkiv"));
        QCOMPARE(w.find<QMenu>("Hjlp1")->title(), QString("Hjälp"));
        QStringList items;
        for (const char* name : {"Nytt1", "Spara1", "Avsluta2", "Om1"})
            items << w.action(name)->text();
        QCOMPARE(items, QStringList({"&Nytt", "&Spara", "&Avsluta", "Om"}));

        QString aboutTitle;
        QStringList aboutTexts;
        WhenShown<QDialog>([&](QDialog* about) {
            aboutTitle = about->windowTitle();
            for (const QLabel* label : about->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    aboutTexts << label->text();
            aboutTexts << about->findChild<QPushButton*>("OKButton")->text();
        });
        w.choose("Om1");
        QCOMPARE(aboutTitle, QString("About"));
        aboutTexts.sort();
        QCOMPARE(aboutTexts,
                 QStringList({"Comments No comments", "Copyright © 2026 the pLuMeRo developers",
                              "OK", "Version 1.0.0", "pLuMeRo"}));

        // The error box: our title and message; its button is Qt's own.
        const QString missing = "/no/such/folder/picture.bmp";
        TSaveDialog::SetAnswerer([&](const TSaveDialog&) { return TSaveDialog::Answer(missing); });
        QString errorTitle, errorText;
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            errorTitle = box->windowTitle();
            errorText = box->text();
        });
        w.choose("Spara1");
        QCOMPARE(errorTitle, QString("pLuMeRo"));
        QCOMPARE(errorText, "Cannot create file " + missing + ".");
    }
};

PLUMERO_QTEST_MAIN(DialogLanguageTest)
#include "DialogLanguageTest.moc"
