#!/usr/bin/env python3
"""kxctl --json against kxsim: every command that prints results prints JSON
that Python's json module reads, holding what its text output holds, with the
same exit status.

usage: kxctl_json_test.py KXCTL KXSIM
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

KXCTL = KXSIM = None
COM = 7
LINE = ["--port", str(COM), "--line", "9600-7E1-ASCII"]


def number_or_text(text):
    """What the JSON holds for a shown text: numbers as numbers."""
    return float(text) if re.fullmatch(r"\s*[+-]?\d+(\.\d+)?\s*", text) else text


class KxctlJson(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.ports = os.path.join(cls.dir, "ports")
        os.mkdir(cls.ports)
        cls.env = dict(os.environ, KX_PORTS_DIR=cls.ports)
        cls.sim = subprocess.Popen(
            [KXSIM, "--demo", "--ports-dir", cls.ports, "--com", str(COM), "--wire-time", "off"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = cls.sim.stdout.readline()
        assert first.startswith(f"kxsim: serving COM{COM} at "), first

    @classmethod
    def tearDownClass(cls):
        cls.sim.terminate()
        cls.sim.wait(10)
        cls.sim.stdout.close()
        cls.sim.stderr.close()
        cls.tmp.cleanup()

    def kxctl(self, *args):
        r = subprocess.run([KXCTL, *args], cwd=self.dir, env=self.env, capture_output=True, text=True, timeout=120)
        return r.returncode, r.stdout

    def both(self, *args):
        """Text and JSON output of one command; the same exit status."""
        rc_text, text = self.kxctl(*args)
        rc_json, out = self.kxctl("--json", *args)
        self.assertEqual(rc_text, rc_json, f"exit status of {args}")
        return rc_text, text, out

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_ports(self):
        rc, text, out = self.both("ports")
        self.assertEqual(rc, 0)
        ports = json.loads(out)["ports"]
        self.assertEqual([f"COM{p['com']}\t{p['device']}" for p in ports], text.splitlines())
        self.assertIn(COM, [p["com"] for p in ports])

    def test_params_numbers_as_numbers(self):
        rc, text, out = self.both("params", "--address", "1", *LINE)
        self.assertEqual(rc, 0)
        doc = json.loads(out)
        self.assertEqual(doc["address"], 1)
        pairs = [line.split(" = ", 1) for line in text.splitlines()]
        self.assertEqual([(p["name"], p["value"]) for p in doc["parameters"]],
                         [(name, number_or_text(value)) for name, value in pairs])
        self.assertTrue(any(isinstance(p["value"], (int, float)) for p in doc["parameters"]))

    def test_params_no_reply_keeps_status(self):
        rc, text, out = self.both("params", "--address", "9", "--timeout", "1", *LINE)
        self.assertEqual(rc, 1)
        self.assertEqual(out, "")

    def test_monitor_one_object_per_cycle(self):
        rc, text, out = self.both("monitor", "--address", "1,4", "--cycles", "3", *LINE)
        self.assertEqual(rc, 0)
        cycles = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([c["cycle"] for c in cycles], [1, 2, 3])
        rows = [dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line)) for line in text.splitlines()]
        self.assertEqual(len(rows), 6)
        for cycle in cycles:
            self.assertEqual([(s["slot"], s["address"], s["model"]) for s in cycle["slots"]],
                             [(int(r["slot"]), int(r["address"]), r["model"]) for r in rows[:2]])
            for s, r in zip(cycle["slots"], rows[:2]):
                # The PV moves between the two runs; its kind and the SV do not.
                self.assertEqual(isinstance(s["pv"], str), isinstance(number_or_text(r["pv"].strip('"')), str))
                self.assertEqual(s["sv"], number_or_text(r["sv"].strip('"')))

    def test_scan(self):
        rc, text, out = self.both("scan", "--range", "1-5", "--port", str(COM), "--line", "9600-7E1-ASCII")
        self.assertEqual(rc, 0)
        doc = json.loads(out)
        lines = text.splitlines()
        self.assertEqual(doc["status"], lines[-1])
        self.assertEqual([f"{f['address_text']} {f['line']}" for f in doc["found"]], lines[:-1])
        self.assertEqual([(f["address"], f["baud"], f["data_bits"], f["parity"], f["stop_bits"], f["framing"])
                          for f in doc["found"]], [(a, 9600, 7, "E", 1, "ASCII") for a in range(1, 5)])
        self.assertEqual(doc["count"], 4)

    def test_par_show_and_diff(self):
        for address, name in ((2, "b.par"), (3, "c.par")):
            rc, _ = self.kxctl("upload", "--address", str(address), "--out", self.path(name), *LINE)
            self.assertEqual(rc, 0)
        rc, text, out = self.both("par", "show", self.path("b.par"))
        self.assertEqual(rc, 0)
        doc = json.loads(out)
        lines = text.splitlines()
        self.assertEqual(doc["header"], lines[0])
        self.assertEqual(doc["model"], "B")
        self.assertEqual([f"{i['register']} = {i['value']}" for i in doc["items"]], lines[1:])
        self.assertTrue(all(isinstance(i["value"], int) for i in doc["items"]))

        rc, text, out = self.both("par", "diff", self.path("b.par"), self.path("b.par"))
        self.assertEqual((rc, text, json.loads(out)["same"], json.loads(out)["differences"]), (0, "", True, []))

        # Another family: compared byte by byte, as the text says.
        rc, text, out = self.both("par", "diff", self.path("b.par"), self.path("c.par"))
        self.assertEqual(rc, 1)
        doc = json.loads(out)
        lines = text.splitlines()
        self.assertFalse(doc["same"])
        self.assertEqual(doc["compared"], "bytes")
        self.assertIn(f"({doc['family_a']}, {doc['family_b']})", lines[0])
        self.assertEqual([f"byte {d['byte']}: {d['a']} -> {d['b']}" for d in doc["differences"]], lines[1:])

        # Against the live controller, item by item.
        rc, text, out = self.both("par", "diff", *LINE, self.path("b.par"), "@2")
        doc = json.loads(out)
        self.assertEqual(doc["compared"], "items")
        self.assertEqual([f"{d['register']}: {d['a']} -> {d['b']}" for d in doc["differences"]], text.splitlines())
        self.assertEqual(rc, 1 if doc["differences"] else 0)

    def test_missing_file_keeps_status_and_prints_nothing(self):
        for args in (("par", "show", self.path("none.par")), ("menu", "show", self.path("none.m$s")),
                     ("ramp", "show", self.path("none.r$s")), ("rec", "export", self.path("none.rec"))):
            rc, text, out = self.both(*args)
            self.assertEqual((rc, out), (2, ""), args)  # a file that cannot be opened is an argument error

    def test_commands_without_json_refuse_it(self):
        for args in (("send", *LINE, ":010300000001FB"), ("rec", "export", self.path("x.rec"), "--out", "x.csv"),
                     ("menu", "read", "--address", "4", "--out", self.path("x.m$s"), *LINE)):
            rc, out = self.kxctl("--json", *args)
            self.assertEqual((rc, out), (2, ""), args)
        self.assertFalse(os.path.exists(self.path("x.m$s")))

    def test_menu_show(self):
        rc, _ = self.kxctl("menu", "read", "--address", "4", "--out", self.path("m.m$s"), *LINE)
        self.assertEqual(rc, 0)
        rc, text, out = self.both("menu", "show", self.path("m.m$s"))
        self.assertEqual(rc, 0)
        items = json.loads(out)["items"]
        lines = text.splitlines()
        self.assertEqual(len(items), len(lines))
        for item, line in zip(items, lines):
            fields = re.split(r"\s{2,}", line.strip())
            self.assertEqual(fields[0], str(item["code"]))
            self.assertEqual(fields[1], item["label"])
            self.assertEqual(fields[2], item.get("level_text", str(item["level"])))
            self.assertEqual(fields[3], item.get("hide_text", str(item["hide"])))

    def test_ramp_show(self):
        rc, _ = self.kxctl("ramp", "read", "--address", "4", "--out", self.path("r.r$s"), *LINE)
        self.assertEqual(rc, 0)
        rc, text, out = self.both("ramp", "show", self.path("r.r$s"))
        self.assertEqual(rc, 0)
        doc = json.loads(out)
        lines = iter(text.splitlines())
        self.assertEqual(next(lines), f"{doc['layout']} program")
        self.assertEqual(next(lines), f"start pattern {doc['start_pattern']}, step {doc['start_step']}")
        for p in doc["patterns"]:
            self.assertEqual(next(lines), f"pattern {p['pattern']}: step max {p['step_max']}, loop count "
                                          f"{p['loop_count']}, link {p['link']}"
                                          + ("" if p["reached"] else " (not reached)"))
            for s in p["steps"]:
                step, sv, time = next(lines).split()[1:]
                self.assertEqual((int(step.rstrip(":")), number_or_text(sv), time), (s["step"], s["sv"], s["time"]))
        self.assertIsNone(next(lines, None))

    def test_fw_info(self):
        fw = self.path("kxb.kxf")
        subprocess.run([KXSIM, "--make-firmware", fw, "--model", "KXB", "--version", "1.0A", "--records", "4"],
                       check=True)
        rc, text, out = self.both("fw", "info", fw)
        self.assertEqual(rc, 0)
        doc = json.loads(out)
        self.assertTrue(doc["ok"])
        self.assertEqual(text.splitlines(), [f"Model    {doc['model']}", f"Version  {doc['version']}",
                                             f"Checksum {doc['checksum']}"])
        bad = self.path("bad.kxf")
        with open(fw, "rb") as f:
            data = bytearray(f.read())
        data[-1] ^= 0xFF
        with open(bad, "wb") as f:
            f.write(data)
        rc, text, out = self.both("fw", "info", bad)
        self.assertEqual(rc, 1)
        doc = json.loads(out)
        self.assertFalse(doc["ok"])
        self.assertEqual(text.splitlines()[-1], doc["error"])

    def test_rec_export(self):
        rec = self.path("pv.rec")
        rc, _ = self.kxctl("record", "--address", "1,2", "--period", "0.5", "--samples", "3", "--out", rec, *LINE)
        self.assertEqual(rc, 0)
        rc, text, out = self.both("rec", "export", rec)
        self.assertEqual(rc, 0)
        doc = json.loads(out)
        header, *rows = text.splitlines()
        self.assertEqual(header, "sample,time," + ",".join(f"{s['slot']} (address {s['address']})"
                                                            for s in doc["slots"]))
        self.assertEqual(doc["period_seconds"], 0.5)
        self.assertEqual(len(doc["samples"]), 3)
        for s, row in zip(doc["samples"], rows):
            fields = row.split(",")
            self.assertEqual((int(fields[0]), fields[1]), (s["sample"], s["time"]))
            self.assertEqual([None if f == "" else float(f) for f in fields[2:]], s["values"])


if __name__ == "__main__":
    KXCTL, KXSIM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
