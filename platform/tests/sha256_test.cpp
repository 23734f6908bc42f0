#include "platform/sha256.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

using platform::Sha256;

// Published test vectors, and Qt's own digest as a second opinion on data
// long enough to cross the block size many times and in uneven pieces.
TEST(Sha256Test, AgreesWithKnownDigestsWholeOrInPieces) {
    EXPECT_EQ(Sha256::hexHash(""),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(Sha256::hexHash("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    QByteArray data(300000, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 7));
    const QByteArray expected = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    EXPECT_EQ(Sha256::hash(data), expected);

    Sha256 pieces;
    for (qsizetype at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 9973 + 1)
        pieces.addData(QByteArrayView(data).sliced(at, std::min(step, data.size() - at)));
    EXPECT_EQ(pieces.result(), expected);

    QBuffer device(&data);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    Sha256 fromDevice;
    EXPECT_TRUE(fromDevice.addData(device));
    EXPECT_EQ(fromDevice.result(), expected);
}

} // namespace
