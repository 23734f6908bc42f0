/*
 * Drives CheckUpdate against the fixture's local server: each test routes an answer to the feed
 * path, runs the check, and then reads the program-wide values it leaves behind. The table covers
 * version order, broken documents, HTTP errors and oversized bodies. The other tests cover what a
 * later feed keeps or clears, refused and stalled connections, and how the Servers settings shape
 * the addresses.
 */
#include "update_fixture.h"
#include "updates/update_addresses.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

namespace {

using UpdateCheckTest = UpdateFixture;

TEST_F(UpdateCheckTest, FeedsAreReadAndComparedWithTheInstalledRelease) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool failed;
        bool available;
        QString version; // kept afterwards
    };
    const QByteArray xml = "text/xml";
    // The expected version is what availableVersion holds after the case. release(0) equals the
    // installed version, so "equal" finds nothing newer yet still keeps it. Failing cases leave it
    // empty because it is forgotten before each one.
    const Case cases[] = {
        {"newer", LocalHttpServer::ok(feed(release(1)), true, xml), false, true, release(1)},
        {"equal", LocalHttpServer::ok(feed(release(0)), true, xml), false, false, release(0)},
        {"older", LocalHttpServer::ok(feed(release(-1)), true, xml), false, false, release(-1)},
        {"malformed", LocalHttpServer::ok("<updates><update><version>9999.0", true, xml), true,
         false, QString()},
        {"not XML", LocalHttpServer::ok("<!DOCTYPE html><html><p>Moved</html>", true, xml), true,
         false, QString()},
        {"missing version",
         LocalHttpServer::ok("<updates><update><name>Quorvane</name></update></updates>", true,
                             xml),
         false, false, QString()},
        {"server error",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 7\r\n\r\n" + feed(release(1)), true,
         false, QString()},
        {"larger than a feed can be",
         LocalHttpServer::ok(feed(release(1)) + "<!--" + QByteArray(1024 * 1024, '-') + "-->", true,
                             xml),
         true, false, QString()},
        {"larger, without a length",
         LocalHttpServer::ok(feed(release(1)) + "<!--" + QByteArray(1024 * 1024, '-') + "-->",
                             false, xml),
         true, false, QString()},
    };
    // The two oversized cases add one mebibyte of comment to a valid feed, which is more than
    // MaxFeedBytes. They do this with and without Content-Length, so the check must fail whether
    // the size is announced or only found while reading.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the empty state, so a version kept by an earlier case cannot make
        // a later one look available.
        updates::forgetAvailableVersion();
        server.route(feedTarget(), {c.answer, false});
        const updates::CheckResult result = updates::CheckUpdate(updates::UpdateStream, 5000);
        EXPECT_EQ(result.failed, c.failed) << result.failure.toStdString();
        EXPECT_EQ(result.failure.isEmpty(), !c.failed);
        EXPECT_EQ(result.available, c.available);
        EXPECT_EQ(updates::availableVersion(), c.version);
        // updateAvailable sends a second request to the same route, so it must agree with
        // result.available.
        EXPECT_EQ(updates::updateAvailable(updates::UpdateStream, 5000), c.available);
    }
    // The first request's target shows that feedAddress puts the stream's query under the server
    // base.
    EXPECT_EQ(server.targets.value(0), feedTarget());
    EXPECT_EQ(dialogs.asked.size(), 0) << "no check outcome is a run error";
}

// The second feed has neither a version nor a downloadurl, so both values read from the first
// remain, and release(1) is still newer than the installed release.
TEST_F(UpdateCheckTest, AFeedWithoutAVersionKeepsTheVersionReadBefore) {
    serveFeed(feed(release(1)));
    EXPECT_TRUE(updates::CheckUpdate(updates::UpdateStream).available);
    serveFeed("<updates><update><downloads/></update></updates>");
    const updates::CheckResult again = updates::CheckUpdate(updates::UpdateStream);
    EXPECT_FALSE(again.failed);
    EXPECT_TRUE(again.available);
    EXPECT_EQ(updates::availableVersion(), release(1));
    EXPECT_EQ(updates::feedDownloadUrl(), QStringLiteral("http://example.invalid/qv.deb"));
}

// The digest comes back as the lower-case hex that toHex gives. A later feed without the element
// clears it instead of keeping the old digest, unlike the version.
TEST_F(UpdateCheckTest, TheInstallersDigestIsTheFeedsOwn) {
    serveFeed(feed(release(1), "installer"));
    ASSERT_FALSE(updates::CheckUpdate(updates::UpdateStream).failed);
    EXPECT_EQ(updates::feedSha256().toLatin1(),
              QCryptographicHash::hash("installer", QCryptographicHash::Sha256).toHex());
    serveFeed(feed(release(1)));
    ASSERT_FALSE(updates::CheckUpdate(updates::UpdateStream).failed);
    EXPECT_EQ(updates::feedSha256(), QString()) << "a feed without one leaves none";
}

TEST_F(UpdateCheckTest, UnreachableOrSilentServersFailTheCheckWithinTheTimeOut) {
    // closedPort gives a port whose probe server has stopped listening, so the connection is
    // refused rather than left waiting.
    pointAt(unreachable());
    const updates::CheckResult refused = updates::CheckUpdate(updates::UpdateStream, 5000);
    EXPECT_TRUE(refused.failed);
    EXPECT_FALSE(refused.available);
    EXPECT_FALSE(updates::updateAvailable(updates::UpdateStream, 5000));

    pointAt(server.base());
    // The route promises 500 bytes, sends four and then stays open, so only the 300 ms time-out
    // can end the request.
    server.route(feedTarget(), {"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<upd", true});
    QElapsedTimer clock;
    clock.start();
    const updates::CheckResult stalled = updates::CheckUpdate(updates::UpdateStream, 300);
    EXPECT_TRUE(stalled.failed);
    EXPECT_EQ(stalled.failure, QStringLiteral("Timed out"));
    // 3000 ms is well below the default 5000 ms, so passing shows the 300 ms argument was the one
    // applied.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(dialogs.asked.size(), 0);
}

TEST_F(UpdateCheckTest, AddressesFollowTheServerSettings) {
    // The base lacks a trailing slash, and the expected addresses show its last segment is still
    // kept as a folder.
    pointAt(QStringLiteral("https://updates.example.com/Quorvane"));
    EXPECT_EQ(updates::feedAddress(29).toString(),
              QStringLiteral("https://updates.example.com/Quorvane/index.php?option=com_ars&view="
                             "update&task=stream&format=xml&id=29"));
    EXPECT_EQ(updates::changeLogAddress().toString(),
              QStringLiteral("https://updates.example.com/Quorvane/changelogs/qv-changelog.txt"));
    EXPECT_EQ(updates::installerAddress(QStringLiteral("2019.2.0.0")).toString(),
              QStringLiteral("https://updates.example.com/Quorvane/arsrepo/accpac/"
                             "qv-setup-2019.2.0.0.deb"));
    EXPECT_EQ(updates::installerFileName(QStringLiteral("2019.2.0.0")),
              QStringLiteral("qv-setup-2019.2.0.0.deb"));
    EXPECT_TRUE(updates::installerFilter().contains(QStringLiteral("(*.deb)")));

    // Without settings, every address the updates use is https.
    for (const char* key : {"UpdateFeed", "Downloads"})
        ASSERT_TRUE(modINI::INIWrite(QStringLiteral("Servers"), QString::fromLatin1(key), QString(),
                                     program().settingsFile));
    // With both keys written empty, each address falls back to serverAddress's own default, and
    // all three must use https.
    for (const QUrl& address : {updates::feedAddress(29), updates::changeLogAddress(),
                                updates::installerAddress(QStringLiteral("2019.2.0.0"))})
        EXPECT_EQ(address.scheme(), QStringLiteral("https")) << address.toString().toStdString();
}

} // namespace
