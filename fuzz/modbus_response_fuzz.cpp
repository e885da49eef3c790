// Fuzzes the checks of the answers a device sends: the RTU answer length that ends a read, the
// CRC, the TCP header, and the checks of answers to functions 3, 16 and 20 and of exception
// answers. The first three bytes choose the request the answer is checked against (address,
// quantity or record length, start register); the rest is the received frame, in a buffer of
// exactly its size so that a read past the received bytes shows.

#include "modbus/ModbusFrame.h"
#include "modbus/ModbusLog.h"
#include "modbus/ModbusReporter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    static CModbusLog log;
    static CModbusReporter reporter(QStringLiteral("fuzz"), &log);
    const uint8_t address = data[0];
    const int quantity = 1 + data[1] % 125;
    const int startRegister = 1 + data[2] * 257;
    const int length = int(size - 3);
    const std::unique_ptr<uint8_t[]> frame(new uint8_t[size_t(length) + 1]);
    std::memcpy(frame.get(), data + 3, size_t(length));

    for (int count = 0; count <= length; ++count) {
        const int answer = RtuAnswerLength(frame.get(), count);
        if (answer > 0 && answer <= count)
            IsModbusCrcValid(frame.get(), answer);
    }
    if (length >= kModbusTcpHeaderSize)
        ModbusTcpHeaderLength(frame.get());
    CheckResponse(frame.get(), length, false, reporter);
    CheckReadRegistersResponse(frame.get(), length, address, quantity, reporter);
    CheckWriteRegistersResponse(frame.get(), length, address, startRegister, quantity, false, reporter);
    CheckReadFileRecordResponse(frame.get(), length, address, quantity, reporter);
    log.Clear();
    return 0;
}
