// Qt's own texts, the layout direction and the numbers once the app follows the user's language.
#include "support/InLanguage.hpp"
#include "ui/look/QtLanguage.hpp"

#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPushButton>

#include <gtest/gtest.h>

#include <clocale>

namespace {

using TestSupport::InLanguage;

QString cancelButtonText()
{
    const QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
}

TEST(QtLanguage, QtsOwnTextsAndTheDirectionFollowTheAppsCatalogue)
{
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(translations + QStringLiteral("/qtbase_de.qm")))
        GTEST_SKIP() << "no qtbase_de.qm in " << translations.toStdString() << "; run scripts/setup (qt6-translations-l10n)";
    const struct {
        const char* language;
        QString cancel;
        Qt::LayoutDirection direction;
    } cases[]{
        {"de", QStringLiteral("Abbrechen"), Qt::LeftToRight},
        // Written from right to left, by the catalogue's word alone: Qt has no Urdu of its own.
        {"ur", QStringLiteral("Cancel"), Qt::RightToLeft},
        // Qt has Spanish, the app has not: one language in a window, the app's.
        {"es", QStringLiteral("Cancel"), Qt::LeftToRight},
        {"de", QStringLiteral("Abbrechen"), Qt::LeftToRight},
    };
    followUsersLanguage();
    const QString before = cancelButtonText();
    for (const auto& [language, cancel, direction] : cases) {
        {
            const InLanguage in(language);
            followUsersLanguage();
            EXPECT_EQ(cancelButtonText().toStdString(), cancel.toStdString()) << language;
            EXPECT_EQ(QGuiApplication::layoutDirection(), direction) << language;
        }
        // The language the environment names again (English, as ctest runs it).
        followUsersLanguage();
        EXPECT_EQ(cancelButtonText().toStdString(), before.toStdString()) << "after " << language;
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight) << "after " << language;
    }
}

// QApplication takes LC_NUMERIC from the environment too; "1,5" is no number in a file or on the wire.
TEST(QtLanguage, NumbersAreWrittenTheCWayAgain)
{
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale; run scripts/setup";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    followUsersLanguage();
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

} // namespace
