/*
 * Checks the settings-file functions readString, writeString and hasSection against files in a
 * temporary folder. Reads follow the rules of Windows profile files: names match without regard to
 * case or surrounding spaces, quotes come off, and the first matching entry wins. Writes change
 * only the one value, or append the key or section, keeping every other byte, the line ends, the
 * final-newline state and the permissions. Failures surface as RunError numbers, and paths that
 * are not small regular files are refused.
 */
#include "platform/profile_file.h"
#include "platform/run_error.h"
#include "platform/testing/hostile_files.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

namespace profile = platform::profile;

class ProfileFileTest : public ::testing::Test {
protected:
    QTemporaryDir folder;

    QString path(const char* name = "test.ini") const {
        return folder.filePath(QString::fromUtf8(name));
    }
    // ASSERT_TRUE in a void helper returns from put only, not from the test, which then goes on
    // with a missing or empty file.
    static void put(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    static QByteArray contents(const QString& file) {
        QFile in(file);
        // A file that cannot be opened reads as "<missing>", so a comparison with expected bytes
        // fails visibly instead of matching an empty file.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
    // Gives the number of the RunError the action threw, or nullopt when it threw none; any other
    // exception passes through.
    static std::optional<int> errorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const RunError& error) {
            return error.number();
        }
        return std::nullopt;
    }
};

TEST_F(ProfileFileTest, ReadsValuesTheWayWindowsDoes) {
    put(path(), "; settings\r\n"
                "[Options]\r\n"
                "  SplashScreen = 1  \r\n"
                "Quoted=\"  spaced  \"\r\n"
                "Single='x'\r\n"
                "Mismatched=\"abc'\r\n"
                "Empty=\r\n"
                "Eq=a=b\r\n"
                "Dup=first\r\n"
                "Dup=second\r\n"
                "junk without equals\r\n"
                ";Commented=1\r\n"
                "Text=Gr\xC3\xBC\xC3\x9F\x65\r\n"
                "[ Other ]\r\n"
                "Key=in other\r\n"
                "[options]\r\n"
                "Late=in a second section of the same name\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Names are trimmed and compared without regard to case. A value keeps inner spaces only
    // inside matching quotes, and mismatched quotes stay. Only the first '=' splits. The first of
    // two Dup lines wins. A line without '=' and a ';' line are not keys. A key is seen only in
    // its own section, and a second [options] section is not searched.
    const Case cases[] = {
        {"Options", "SplashScreen", "1"},
        {"OPTIONS", "splashscreen", "1"},
        {" Options ", " SplashScreen ", "1"},
        {"Options", "Quoted", "  spaced  "},
        {"Options", "Single", "x"},
        {"Options", "Mismatched", "\"abc'"},
        {"Options", "Empty", ""},
        {"Options", "Eq", "a=b"},
        {"Options", "Dup", "first"},
        {"Options", "junk without equals", ""},
        {"Options", ";Commented", ""},
        {"Options", "Text", "Gr\xC3\xBC\xC3\x9F\x65"},
        {"Options", "Missing", ""},
        {"Options", "Key", ""},
        {"other", "KEY", "in other"},
        {"Options", "Late", ""},
        {"Nowhere", "SplashScreen", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(
            profile::readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), path()),
            QString::fromUtf8(c.expected));
    }
    EXPECT_TRUE(profile::hasSection(QStringLiteral("OTHER"), path()));
    EXPECT_FALSE(profile::hasSection(QStringLiteral("Nowhere"), path()));
    EXPECT_EQ(profile::readString(QStringLiteral("Options"), QStringLiteral("SplashScreen"),
                                  path("missing.ini")),
              QString());
}

// A 300-character value reads back as 254 characters with the default buffer and as 9 with a
// buffer of 10.
TEST_F(ProfileFileTest, LongValuesAreCutToTheBufferLessOne) {
    const QString value(300, QLatin1Char('v'));
    profile::writeString(QStringLiteral("Options"), QStringLiteral("Long"), value, path());
    EXPECT_EQ(profile::readString(QStringLiteral("Options"), QStringLiteral("Long"), path()),
              value.left(254));
    EXPECT_EQ(profile::readString(QStringLiteral("Options"), QStringLiteral("Long"), path(), 10),
              value.left(9));
}

TEST_F(ProfileFileTest, WriteChangesOnlyWhatItMustAndKeepsEverythingElseByteForByte) {
    put(path(), "; written by hand\n"
                "orphan = before any section\n"
                "[Options]\n"
                "  splashscreen =\t1 \n"
                "Email=a@b.c\n"
                "junk without equals\n"
                "\n"
                "[Other]\n"
                "A=1\n"
                "\n"
                "\n");
    // The key matches without regard to case and keeps its own spelling, indent and separator;
    // only the value is replaced, with its trailing space dropped. A new key goes after the
    // section's last key line, before the line without '='. A new section goes at the end, after
    // the blank lines, with no blank line added.
    profile::writeString(QStringLiteral("OPTIONS"), QStringLiteral("SplashScreen"),
                         QStringLiteral("0"), path());
    profile::writeString(QStringLiteral("Options"), QStringLiteral("AutoUpdateCheck"),
                         QStringLiteral("1"), path());
    profile::writeString(QStringLiteral("other"), QStringLiteral("B"), QStringLiteral("2"), path());
    profile::writeString(QStringLiteral("New"), QStringLiteral("K"), QStringLiteral("v"), path());
    EXPECT_EQ(contents(path()), QByteArray("; written by hand\n"
                                           "orphan = before any section\n"
                                           "[Options]\n"
                                           "  splashscreen =\t0\n"
                                           "Email=a@b.c\n"
                                           "AutoUpdateCheck=1\n"
                                           "junk without equals\n"
                                           "\n"
                                           "[Other]\n"
                                           "A=1\n"
                                           "B=2\n"
                                           "\n"
                                           "\n"
                                           "[New]\n"
                                           "K=v\n"));
}

TEST_F(ProfileFileTest, WriteKeepsLineEndsAndFinalNewlineState) {
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        QByteArray after;
    };
    // A new or empty file is written with CR LF. Otherwise the file's own line end is used, a
    // missing final newline stays missing, and the leading UTF-8 mark is kept.
    const Case cases[] = {
        {"new file", std::nullopt, "[Options]\r\nKey=v\r\n"},
        {"empty file", QByteArray(""), "[Options]\r\nKey=v\r\n"},
        {"CR LF, no final newline", QByteArray("[Options]\r\nA=1"), "[Options]\r\nA=1\r\nKey=v"},
        {"LF, other section last", QByteArray("[X]\nA=1\n"), "[X]\nA=1\n[Options]\nKey=v\n"},
        {"UTF-8 mark kept", QByteArray("\xEF\xBB\xBF[Options]\nKey=old\n"),
         "\xEF\xBB\xBF[Options]\nKey=v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        if (c.before)
            put(file, *c.before);
        profile::writeString(QStringLiteral("Options"), QStringLiteral("Key"), QStringLiteral("v"),
                             file);
        EXPECT_EQ(contents(file), c.after);
    }
}

TEST_F(ProfileFileTest, FailedAccessIsARunErrorAndLosesNothing) {
    const QByteArray original = "[Options]\r\nSplashScreen=1\r\n";
    put(path(), original);
    // The file is read-only for owner and group, so the write must fail with PermissionDenied and
    // leave both the bytes and the value as they were.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(errorOf([&] {
                  profile::writeString(QStringLiteral("Options"), QStringLiteral("SplashScreen"),
                                       QStringLiteral("0"), path());
              }),
              err::PermissionDenied);
    EXPECT_EQ(contents(path()), original);
    EXPECT_EQ(
        profile::readString(QStringLiteral("Options"), QStringLiteral("SplashScreen"), path()),
        QStringLiteral("1"));

    // A missing parent folder is not created; the write reports PathNotFound.
    const QString inMissingFolder = folder.filePath(QStringLiteral("no/such/test.ini"));
    EXPECT_EQ(errorOf([&] {
                  profile::writeString(QStringLiteral("Options"), QStringLiteral("A"),
                                       QStringLiteral("1"), inMissingFolder);
              }),
              err::PathNotFound);
}

TEST_F(ProfileFileTest, WhatIsNoSmallFileIsRefusedByNameAndLeftAlone) {
    for (const auto& hostile : platform::testing::HostileFiles) {
        SCOPED_TRACE(hostile.name);
        const QString file = path("Quorvane.ini");
        // HostileFiles lists kinds of path that are not small regular files, and each kind is made
        // at the same name in turn.
        ASSERT_TRUE(platform::testing::makeHostile(hostile.kind, file));
        // Read, write and the section test must each refuse. The error names the file path
        // followed by a space and contains the kind's own text.
        const std::function<void()> uses[] = {
            [&] { profile::readString(QStringLiteral("Options"), QStringLiteral("A"), file); },
            [&] {
                profile::writeString(QStringLiteral("Options"), QStringLiteral("A"),
                                     QStringLiteral("1"), file);
            },
            [&] { profile::hasSection(QStringLiteral("Options"), file); },
        };
        for (const auto& use : uses) {
            try {
                use();
                ADD_FAILURE() << "not refused";
            } catch (const RunError& error) {
                EXPECT_EQ(error.number(), err::PathFileAccessError);
                EXPECT_TRUE(error.description().startsWith(QStringLiteral("The settings file ") +
                                                           file + QLatin1Char(' ')));
                EXPECT_TRUE(error.description().contains(QLatin1String(hostile.says)))
                    << error.description().toStdString();
            }
        }
        // The path must not have become a small regular file, which shows that no use replaced
        // what was there.
        EXPECT_FALSE(QFileInfo(file).isFile() && QFileInfo(file).size() < 1000) << "left as it was";
    }
}

TEST_F(ProfileFileTest, WriteKeepsTheFilePermissions) {
    put(path(), "[Options]\nA=1\n");
    const auto permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path(), permissions));
    profile::writeString(QStringLiteral("Options"), QStringLiteral("A"), QStringLiteral("2"),
                         path());
    // The mask keeps the owner, group and other bits and leaves out Qt's bits for the current
    // user, which depend on who runs the test.
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    EXPECT_EQ(QFile::permissions(path()) & ownerGroupOther, permissions);
    EXPECT_EQ(contents(path()), QByteArray("[Options]\nA=2\n"));
}

} // namespace
