// SPDX-License-Identifier: MIT
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// One of Qt's catalogues. The older whole ones (qt_<language>.qm) keep the
// standard buttons' texts where Qt 4 and 5 asked for them, under
// QDialogButtonBox; Qt 6 asks under QPlatformTheme, for the same English
// texts ("Cancel"), so a text not found there is looked up there too.
class QtCatalogue : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (text.isNull() && qstrcmp(context, "QPlatformTheme") == 0)
            text = QTranslator::translate("QDialogButtonBox", source, disambiguation, n);
        return text;
    }
};

} // namespace

void InstallQtTranslations(QCoreApplication& application) {
    const QString name = QStringLiteral("QtTranslations");
    if (application.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* translator = new QtCatalogue(&application);
    translator->setObjectName(name);
    // The user's languages in order of preference (LANGUAGE, then LC_ALL,
    // LC_MESSAGES or LANG), each tried whole (sv_SE), then alone (sv). Qt's
    // widgets are translated in qtbase_<language>.qm; a language not yet
    // moved there (Swedish, in Qt 6.4) has its whole translation in the
    // older qt_<language>.qm, which for the others only names qtbase's. The
    // first language found wins, so sv:en gives Swedish, not English.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (QString language : QLocale::system().uiLanguages()) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        for (const QString& catalogue : {QStringLiteral("qtbase_"), QStringLiteral("qt_")})
            if (translator->load(catalogue + language, folder)) {
                QCoreApplication::installTranslator(translator);
                return;
            }
    }
    delete translator;
}
