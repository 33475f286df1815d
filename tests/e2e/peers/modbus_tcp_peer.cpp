// An independent Modbus TCP master for the gateway's end-to-end test:
// libmodbus's TCP client reads each station given, expects the gateway's
// own exceptions where it should give them, and prints what it got.
//
//   modbus_tcp_peer HOST PORT LIVE_UNITS DEAD_UNIT
//     LIVE_UNITS  e.g. 1,2,3: each must answer a read of 4700H x2
//     DEAD_UNIT   must be answered with exception 0BH (after its time-outs)
// Also: a write is refused with exception 01 (the gateway is read-only),
// and unit 255 with 0AH. Exit 0 when every answer is the expected one.
#include <modbus/modbus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
int failures = 0;

void Expect(bool ok, const char* what)
{
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what);
    if (!ok)
        ++failures;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: modbus_tcp_peer HOST PORT LIVE_UNITS DEAD_UNIT\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_tcp(argv[1], std::atoi(argv[2]));
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "cannot connect: %s\n", modbus_strerror(errno));
        return 2;
    }
    modbus_set_response_timeout(ctx, 3, 0);
    uint16_t regs[2];
    std::string live = argv[3];
    for (size_t at = 0; at < live.size();) {
        const size_t comma = live.find(',', at);
        const int unit = std::atoi(live.substr(at, comma - at).c_str());
        at = comma == std::string::npos ? live.size() : comma + 1;
        modbus_set_slave(ctx, unit);
        const int n = modbus_read_registers(ctx, 0x4700, 2, regs);
        std::printf("unit %d: %d words %u %u\n", unit, n, n == 2 ? regs[0] : 0, n == 2 ? regs[1] : 0);
        Expect(n == 2, "a live station answers its read");
    }
    const int dead = std::atoi(argv[4]);
    modbus_set_slave(ctx, dead);
    for (int i = 0; i < 3; ++i) {
        const int n = modbus_read_registers(ctx, 0x4700, 2, regs);
        Expect(n == -1 && errno == EMBXGTAR, "the switched-off station gets exception 0BH");
    }
    modbus_set_slave(ctx, 1);
    Expect(modbus_write_register(ctx, 0x4701, 100) == -1 && errno == EMBXILFUN, "a write is refused with 01H");
    modbus_set_slave(ctx, 255);  // above 247: libmodbus sets no other
    Expect(modbus_read_registers(ctx, 0x4700, 2, regs) == -1 && errno == EMBXGPATH, "unit 255 gets 0AH");
    modbus_close(ctx);
    modbus_free(ctx);
    return failures == 0 ? 0 : 1;
}
