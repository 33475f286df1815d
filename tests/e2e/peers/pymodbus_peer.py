#!/usr/bin/python3
"""pymodbus's TCP client through the gateway: reads 4700H x2 of each live
station REPEAT times and prints one line per read; exit 0 when all answered.

usage: pymodbus_peer.py HOST PORT LIVE_UNITS REPEAT
"""
import sys

from pymodbus.client import ModbusTcpClient


def main():
    host, port, units, repeat = sys.argv[1], int(sys.argv[2]), [int(u) for u in sys.argv[3].split(",")], int(sys.argv[4])
    client = ModbusTcpClient(host, port=port, timeout=3)
    if not client.connect():
        print("cannot connect")
        return 2
    bad = 0
    for _ in range(repeat):
        for unit in units:
            r = client.read_holding_registers(0x4700, 2, slave=unit)
            if r.isError():
                bad += 1
                print(f"unit {unit}: error {r}")
            else:
                print(f"unit {unit}: {r.registers[0]} {r.registers[1]}")
    client.close()
    return 0 if bad == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
