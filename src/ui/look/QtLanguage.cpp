#include "ui/look/QtLanguage.hpp"

#include "platform/language/Language.hpp"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <clocale>
#include <optional>

namespace {

// Qt's translation (qtbase_<language>.qm) for the language the catalogue gave the messages in, so no
// window mixes two languages; none when the messages stay English.
QTranslator* qtTranslation()
{
    const QString language = QString::fromStdString(Language::messagesLanguage());
    if (language.isEmpty()) return nullptr;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return translator;
    }
    delete translator;
    return nullptr;
}

} // namespace

void followUsersLanguage()
{
    std::setlocale(LC_NUMERIC, "C");
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    installed = qtTranslation();
    if (installed) QCoreApplication::installTranslator(installed);
    // Otherwise the direction stays Qt's own (its -reverse option, its translation's direction).
    static std::optional<Qt::LayoutDirection> before;
    if (Language::readsRightToLeft()) {
        if (!before) before = QGuiApplication::layoutDirection();
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    } else if (before) {
        QGuiApplication::setLayoutDirection(*before);
        before.reset();
    }
}
