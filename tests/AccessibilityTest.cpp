// SPDX-License-Identifier: MIT
// What a screen reader learns of the main window, through Qt's
// accessibility interface: names and descriptions, and menu commands that do
// not keep it waiting while their dialogs are open.
#include "QtTestMain.h"
#include "drawing/Tool.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>

class AccessibilityTest : public QObject {
    Q_OBJECT

    WindowFixture w;

    static QString Text(QObject* object, QAccessible::Text which) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        return iface ? iface->text(which) : QStringLiteral("(no interface)");
    }

    // The menu item named `name` in the menu `menu`, as a screen reader sees it.
    QAccessibleInterface* MenuItem(const char* menu, const QString& name) const {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.find<QMenu>(menu));
        for (int i = 0; list && i < list->childCount(); ++i)
            if (list->child(i)->text(QAccessible::Name) == name)
                return list->child(i);
        return nullptr;
    }

  private slots:
    void init() { QVERIFY(w.open()); }
    void cleanup() { w.close(); }

    void areasAreNamed() {
        QCOMPARE(Text(w.client(), QAccessible::Name), QString("Rityta"));
        QCOMPARE(Text(w.find("Panel1"), QAccessible::Name), QString("Verktyg"));
    }

    // Every tool button says what it does, as the tool table words it.
    void toolButtonsSayWhatTheyDo() {
        for (const Tool& tool : kTools) {
            const QString name = FromUtf8(tool.button);
            QWidget* button = w.find(qPrintable(name));
            QVERIFY2(button, qPrintable(name));
            QCOMPARE(Text(button, QAccessible::Name), FromUtf8(tool.name));
            QCOMPARE(Text(button, QAccessible::Description), FromUtf8(tool.description));
        }
        // And no button in the strip is left without words.
        for (QWidget* button : w.find("Panel1")->findChildren<QPushButton*>()) {
            QVERIFY2(!Text(button, QAccessible::Name).isEmpty(), qPrintable(button->objectName()));
            QVERIFY2(!Text(button, QAccessible::Description).isEmpty(),
                     qPrintable(button->objectName()));
        }
    }

    void theSeparatorHasNoName() {
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(w.find<QMenu>("Avsluta1"));
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i)
            names << list->child(i)->text(QAccessible::Name);
        QCOMPARE(names, QStringList({"Nytt", "Spara", "", "Avsluta"}));
    }

    // Pressed through the accessibility interface, Om and Spara return at
    // once; their dialogs open from the event loop, modal to the user.
    void dialogCommandsDoNotKeepTheCallerWaiting_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::newRow("Om") << "Hjlp1"
                            << "Om";
        QTest::newRow("Spara") << "Avsluta1"
                               << "Spara";
    }
    void dialogCommandsDoNotKeepTheCallerWaiting() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QAccessibleInterface* command = MenuItem(qPrintable(menu), item);
        QVERIFY(command && command->actionInterface());
        // Should the command run its dialog before returning, this closes it
        // from inside, so the test fails rather than hangs.
        bool returned = false, keptWaiting = false;
        QTimer::singleShot(0, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget(); dialog && !returned) {
                keptWaiting = true;
                dialog->close();
            }
        });
        command->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        returned = true;
        QVERIFY2(!keptWaiting, "the command kept its caller waiting until its dialog closed");

        // The command runs from the event loop; once its dialog is up, look
        // at it and close it.
        QString shown;
        QTimer::singleShot(0, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                shown = dialog == &w.about()                 ? "the About box"
                        : qobject_cast<QFileDialog*>(dialog) ? "the save dialog"
                                                             : dialog->metaObject()->className();
                dialog->close();
            }
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(shown, item == "Om" ? QString("the About box") : QString("the save dialog"));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

PLUMERO_QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
