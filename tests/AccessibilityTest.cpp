// SPDX-License-Identifier: MIT
// What a screen reader learns of the main window, through Qt's
// accessibility interface: names and descriptions, and menu commands that do
// not keep it waiting while their dialogs are open.
#include "QtTestMain.h"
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

    void toolButtonsSayWhatTheyDo_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // clang-format off
        QTest::newRow("BitBtn14") << "Vit" << "Ritar i vitt";
        QTest::newRow("BitBtn15") << "Grå" << "Ritar i grått";
        QTest::newRow("BitBtn16") << "Svart" << "Ritar i svart";
        QTest::newRow("BitBtn17") << "Röd" << "Ritar i rött";
        QTest::newRow("BitBtn18") << "Gul" << "Ritar i gult";
        QTest::newRow("BitBtn19") << "Grön" << "Ritar i grönt";
        QTest::newRow("BitBtn20") << "Lila" << "Ritar i lila";
        QTest::newRow("BitBtn21") << "Blå" << "Ritar i blått";
        QTest::newRow("BitBtn22") << "Slumpfärg" << "Ritar varje linjestycke i en slumpad färg";
        QTest::newRow("BitBtn23") << "Bredd 1" << "Ritar en pixel breda linjer";
        QTest::newRow("BitBtn25") << "Bredd 5" << "Ritar fem pixlar breda linjer";
        QTest::newRow("BitBtn26") << "Bredd 9" << "Ritar nio pixlar breda linjer";
        QTest::newRow("BitBtn24") << "Slumpbredd" << "Ritar varje linjestycke i en slumpad bredd";
        // clang-format on
    }
    void toolButtonsSayWhatTheyDo() {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QWidget* button = w.find(QTest::currentDataTag());
        QCOMPARE(Text(button, QAccessible::Name), name);
        QCOMPARE(Text(button, QAccessible::Description), description);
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
