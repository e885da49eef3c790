/*
 * Drives the simulated boot loader with frames from BuildFrame through Receive and captures each
 * send, with its delay, through a callback. A frame, as the connect test checks, is 0x68, the data
 * length twice, 0x68, two bytes, the command, the data, a byte sum over the bytes from index 4 on,
 * and 0x16. Answers are an acknowledge byte, a frame, or both. The flashing test runs the commands
 * in order: erase, program in blocks, verify, make valid, start. Further tests cover silent
 * refusals, frames split or led by noise, and injected request faults.
 */
#include "SimBootLoader.h"

#include "flash/BootLoaderFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Little-endian: 512 becomes 00 02 00 00.
QByteArray Le32(uint32_t value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

// One call of the send callback, with the delay the loader asked for.
struct sSent
{
    QByteArray bytes;
    int delayMs;
};

class BootLoaderTest : public ::testing::Test
{
protected:
    // The first argument is the value the connect answer reports after its status byte.
    BootLoaderTest() : loader(512, 9)
    {
        loader.SetSend([this](const QByteArray& bytes, int delayMs) { sent.push_back({bytes, delayMs}); });
        loader.SetStart([this] { ++started; });
    }

    // Sends one request and returns what came back, concatenated.
    QByteArray Request(uint8_t command, const QByteArray& data = QByteArray())
    {
        // Clearing first leaves only this request's answer, acknowledge byte and frame joined.
        sent.clear();
        loader.Receive(CSimBootLoader::BuildFrame(command, data));
        QByteArray answer;
        for (const sSent& part : sent)
            answer += part.bytes;
        return answer;
    }

    CSimBootLoader loader;
    std::vector<sSent> sent;
    int started = 0;
};
} // namespace

TEST(SimBootLoaderFrames, RequestFramesAreByteExact)
{
    // The checksum of command 1 without data is 00 + 00 + 01 = 01, just before the final 0x16.
    EXPECT_EQ(CSimBootLoader::BuildFrame(0, {}).toHex(), QByteArray("680000680000000016"));
    EXPECT_EQ(CSimBootLoader::BuildFrame(1, {}).toHex(), QByteArray("680000680000010116"));
    EXPECT_EQ(CSimBootLoader::BuildFrame(7, {}).toHex(), QByteArray("680000680000070716"));
    EXPECT_EQ(CSimBootLoader::BuildFrame(2, QByteArray::fromHex("0010000001")).toHex(),
              QByteArray("6805056800000200100000011316"));
}

TEST_F(BootLoaderTest, ConnectAnswersWithDeviceInformation)
{
    const QByteArray answer = Request(0);
    // Nine bytes is a frame without data.
    ASSERT_GE(answer.size(), 9);
    EXPECT_EQ(uint8_t(answer[0]), 0x68);
    const int length = uint8_t(answer[1]);
    EXPECT_EQ(uint8_t(answer[2]), length);
    EXPECT_EQ(uint8_t(answer[3]), 0x68);
    // Four start bytes, three header bytes, the data, the checksum and the end byte.
    ASSERT_EQ(answer.size(), length + 9);
    uint8_t sum = 0;
    // Sums modulo 256 from byte 4 through the last data byte.
    for (int i = 4; i < 7 + length; ++i)
        sum = uint8_t(sum + uint8_t(answer[i]));
    EXPECT_EQ(uint8_t(answer[7 + length]), sum);
    EXPECT_EQ(uint8_t(answer[8 + length]), 0x16);

    // Data: status, a 32-bit value, a length-prefixed processor text, a length-prefixed
    // application text, then 16 bytes.
    const QByteArray data = answer.mid(7, length);
    EXPECT_EQ(uint8_t(data[0]), 0); // status
    EXPECT_EQ(data.mid(1, 4), Le32(512));
    const int processorLength = uint8_t(data[5]);
    EXPECT_EQ(data.mid(6, processorLength), CSimBootLoader::ProcessorText().toLatin1());
    const int applicationLength = uint8_t(data[6 + processorLength]);
    const QByteArray application = data.mid(7 + processorLength, applicationLength);
    EXPECT_TRUE(application.startsWith("Varlix"));
    const QByteArray rest = data.mid(7 + processorLength + applicationLength);
    // The first eight of these bytes are not checked.
    ASSERT_EQ(rest.size(), 16); // two further values, memory start and size
    EXPECT_EQ(rest.mid(8, 4), Le32(CSimBootLoader::kMemoryStart));
    EXPECT_EQ(rest.mid(12, 4), Le32(CSimBootLoader::kMemorySize));
}

TEST_F(BootLoaderTest, FlashingRunEraseProgramVerifyMakeValidStart)
{
    // Erase: acknowledge at once, the erase frame after the erase time.
    sent.clear();
    // Erase answers twice: the acknowledge at once, then an echo of the command after a delay.
    loader.Receive(CSimBootLoader::BuildFrame(1, {}));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, QByteArray(1, char(0x90)));
    EXPECT_EQ(sent[1].bytes.toHex(), QByteArray("680000680000010116"));
    EXPECT_GT(sent[1].delayMs, 0);
    EXPECT_FALSE(loader.IsApplicationValid());

    // An image of 600 bytes at 0x9000 with a version tag, programmed in blocks of 240.
    const uint32_t imageStart = CSimBootLoader::kMemoryStart + 0x1000;
    QByteArray image;
    for (int i = 0; i < 600; ++i)
        image.append(char((i * 37 + 11) & 0xFF));
    // The tag at offset 100 is where the loader reads the firmware version 613.
    image.replace(100, 9, QByteArray("FWVER=613"));
    // Offsets 0, 240 and 480, the last block 120 bytes; each request is an address followed by
    // bytes and is answered by the acknowledge alone.
    for (int offset = 0; offset < image.size(); offset += 240)
        EXPECT_EQ(Request(2, Le32(imageStart + uint32_t(offset)) + image.mid(offset, 240)), QByteArray(1, char(0x90)));

    // The program's CRC runs from the memory start: 0xFF below the image, then the image.
    const uint16_t belowImage = BootLoader::Crc16Erased(imageStart - CSimBootLoader::kMemoryStart);
    const uint16_t throughImage = BootLoader::Crc16(image, belowImage);

    // The answer is the acknowledge plus a 12-byte frame with three data bytes; index 1 + 6 is the
    // echoed command and the CRC sits little-endian at data bytes 1 and 2.
    QByteArray answer = Request(5);
    ASSERT_EQ(answer.size(), 1 + 12);
    EXPECT_EQ(uint8_t(answer[0]), 0x90);
    EXPECT_EQ(uint8_t(answer[1 + 6]), 5);
    EXPECT_EQ(uint8_t(answer[1 + 8]) | (uint8_t(answer[1 + 9]) << 8), belowImage);
    // With the image's start and size as range, the CRC covers the image too.
    answer = Request(5, Le32(imageStart) + Le32(uint32_t(image.size())));
    ASSERT_EQ(answer.size(), 1 + 12);
    EXPECT_EQ(uint8_t(answer[1 + 8]) | (uint8_t(answer[1 + 9]) << 8), throughImage);

    // Command 3 makes the application valid; command 7 then starts it once.
    EXPECT_EQ(Request(3), QByteArray(1, char(0x90)));
    EXPECT_TRUE(loader.IsApplicationValid());
    EXPECT_EQ(loader.FirmwareVersion(), 613u);
    EXPECT_EQ(Request(7), QByteArray(1, char(0x90)));
    EXPECT_EQ(started, 1);
}

TEST_F(BootLoaderTest, InvalidApplicationIsNotStarted)
{
    // After an erase the start command is still acknowledged but the start callback is not called.
    Request(1);
    EXPECT_EQ(Request(7), QByteArray(1, char(0x90)));
    EXPECT_EQ(started, 0);
}

TEST_F(BootLoaderTest, BadRequestsStaySilent)
{
    QByteArray badSum = CSimBootLoader::BuildFrame(0, {});
    // Index 7 is the checksum of a frame without data.
    badSum[7] = char(0x01);
    const QByteArray cases[] = {
        badSum,
        QByteArray::fromHex("680001680000000016"),                                      // L fields differ
        CSimBootLoader::BuildFrame(2, Le32(0x1000) + QByteArray(4, 'x')),              // below the memory
        CSimBootLoader::BuildFrame(2, Le32(CSimBootLoader::kMemoryStart + CSimBootLoader::kMemorySize - 2)
                                          + QByteArray(4, 'x')),                        // past its end
        CSimBootLoader::BuildFrame(5, Le32(CSimBootLoader::kMemoryStart) + Le32(4097)), // verify block too long
        CSimBootLoader::BuildFrame(9, {}),                                              // unknown command
    };
    for (const QByteArray& frame : cases) {
        sent.clear();
        loader.Receive(frame);
        EXPECT_TRUE(sent.empty()) << frame.toHex().toStdString();
        // Drops leftover bytes of a refused frame so they do not prefix the next case.
        loader.DiscardPartial();
    }
}

TEST_F(BootLoaderTest, FramesArriveInPiecesAndAfterNoise)
{
    const QByteArray frame = CSimBootLoader::BuildFrame(0, {});
    sent.clear();
    // Noise including a start byte comes first, and the first five bytes alone give no answer; the
    // loader must still find the real frame.
    loader.Receive(QByteArray::fromHex("00ff6812"));
    loader.Receive(frame.left(5));
    EXPECT_TRUE(sent.empty());
    loader.Receive(frame.mid(5));
    ASSERT_EQ(sent.size(), 1u);
    // Byte 6 of the one answer is the connect command.
    EXPECT_EQ(uint8_t(sent[0].bytes[6]), 0);
}

// The line's faults per request: a swallowed request is not carried out, a garbled one is
// carried out with a wrong acknowledge byte and a wrong frame checksum.
TEST_F(BootLoaderTest, FaultsSwallowOrGarbleRequests)
{
    CSimBootLoader::sRequestFault fault;
    // The callback is consulted per request and captures fault by reference, so each change
    // applies to the following requests.
    loader.SetFaults([&fault] { return fault; });
    const QByteArray program = Le32(CSimBootLoader::kMemoryStart) + QByteArray("\x12\x34", 2);

    const std::vector<uint8_t> before = loader.Memory();
    fault.drop = true;
    // A dropped request gets no answer and is not carried out.
    EXPECT_TRUE(Request(1).isEmpty());
    EXPECT_EQ(loader.Memory(), before); // not erased

    fault = {false, true};
    // Garbled: the inverted acknowledge, then the echo frame with its checksum byte, the one
    // before the end, inverted.
    EXPECT_EQ(Request(1), QByteArray(1, char(~CSimBootLoader::kAck)) + [] {
        QByteArray frame = CSimBootLoader::BuildFrame(1, QByteArray());
        frame[frame.size() - 2] = char(~uint8_t(frame[frame.size() - 2]));
        return frame;
    }());
    EXPECT_EQ(loader.Memory()[0], 0xFF); // erased all the same
    EXPECT_EQ(Request(2, program), QByteArray(1, char(~CSimBootLoader::kAck)));
    EXPECT_EQ(loader.Memory()[0], 0x12); // programmed all the same

    fault = {};
    EXPECT_EQ(Request(3), QByteArray(1, char(CSimBootLoader::kAck)));
}
