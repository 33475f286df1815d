#!/usr/bin/env python3
"""kxctl --json against kxsim: every command that prints results prints JSON
that Python's json module reads, holding what its text output holds, with the
same exit status. stdout holds one shape per command; errors and events are
objects on stderr; a key means the same, with the same type, in every command.

usage: kxctl_json_test.py KXCTL KXSIM
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import unittest

KXCTL = KXSIM = None
COM = 7
LINE = ["--port", str(COM), "--line", "9600-7E1-ASCII"]
# The demo bus: one controller of each family.
FAMILY = {1: "KXA", 2: "KXB", 3: "KXC", 4: "KX3"}
ISO_MS = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d")


def number(text):
    """The number a shown text stands for ("- 5.0" is -5), or None."""
    m = re.fullmatch(r"\s*([+-]?)\s*(\d+(?:\.\d+)?)\s*", text)
    return (-1 if m.group(1) == "-" else 1) * float(m.group(2)) if m else None


def shown(obj, key, text):
    """Checks obj[key] against a text the controller shows: the number when
    it is one, else null with the text beside it."""
    if number(text) is not None:
        return obj[key] == number(text) and f"{key}_text" not in obj
    return obj[key] is None and obj.get(f"{key}_text") == text.strip()


def json_lines(text):
    """Every line of a stream as an object (fails on anything else)."""
    return [json.loads(line) for line in text.splitlines()]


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

    def run_kxctl(self, *args):
        return subprocess.run([KXCTL, *args], cwd=self.dir, env=self.env, capture_output=True, text=True,
                              timeout=120)

    def kxctl(self, *args):
        r = self.run_kxctl(*args)
        return r.returncode, r.stdout

    def both(self, *args):
        """Text and JSON output of one command; the same exit status."""
        rc_text, text = self.kxctl(*args)
        rc_json, out = self.kxctl("--json", *args)
        self.assertEqual(rc_text, rc_json, f"exit status of {args}")
        return rc_text, text, out

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_ports_with_the_rejected_entries_and_why(self):
        bad = os.path.join(self.ports, "COM5")
        with open(bad, "w") as f:
            f.write("tcp://host\n")  # no port
        try:
            text = self.run_kxctl("ports")
            out = self.run_kxctl("--json", "ports")
        finally:
            os.remove(bad)
        self.assertEqual((text.returncode, out.returncode, out.stderr), (0, 0, ""))
        doc = json.loads(out.stdout)
        self.assertEqual([f"COM{p['com']}\t{p['device']}" for p in doc["ports"]], text.stdout.splitlines())
        self.assertIn(COM, [p["com"] for p in doc["ports"]])
        self.assertEqual([f"COM{r['com']}\tnot offered: {r['reason']}" for r in doc["rejected"]],
                         text.stderr.splitlines())
        self.assertEqual([r["com"] for r in doc["rejected"]], [5])

    def test_params_numbers_as_numbers(self):
        rc, text, out = self.both("params", "--address", "1", *LINE)
        self.assertEqual(rc, 0)
        doc = json.loads(out)
        self.assertEqual(doc["address"], 1)
        pairs = [line.split(" = ", 1) for line in text.splitlines()]
        self.assertEqual([p["name"] for p in doc["parameters"]], [name for name, _ in pairs])
        for p, (name, value) in zip(doc["parameters"], pairs):
            self.assertTrue(shown(p, "value", value), (p, value))
        self.assertTrue(any(isinstance(p["value"], (int, float)) for p in doc["parameters"]))

    def test_params_no_reply_keeps_status(self):
        rc, text, out = self.both("params", "--address", "9", "--timeout", "1", *LINE)
        self.assertEqual(rc, 1)
        self.assertEqual(out, "")

    def test_monitor_one_object_per_cycle(self):
        rc, text, out = self.both("monitor", "--address", "1,4", "--cycles", "3", *LINE)
        self.assertEqual(rc, 0)
        cycles = json_lines(out)
        self.assertEqual([c["cycle"] for c in cycles], [1, 2, 3])
        rows = [dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line)) for line in text.splitlines()]
        self.assertEqual(len(rows), 6)
        for cycle in cycles:
            self.assertRegex(cycle["time"], ISO_MS)
            self.assertEqual([(s["slot"], s["address"], s["online"], s["model"]) for s in cycle["slots"]],
                             [(int(r["slot"]), int(r["address"]), True, FAMILY[int(r["address"])]) for r in rows[:2]])
            for s, r in zip(cycle["slots"], rows[:2]):
                # The PV moves between the two runs; its kind and the SV do not.
                self.assertEqual(s["pv"] is None, number(r["pv"].strip('"')) is None)
                self.assertTrue(shown(s, "sv", r["sv"].strip('"')), (s, r))
        self.assertLessEqual(cycles[0]["time"], cycles[-1]["time"])

    def test_monitor_keeps_a_silent_slot_in_every_cycle_and_reports_on_stderr(self):
        r = self.run_kxctl("--json", "monitor", "--address", "1,2,9", "--cycles", "3", *LINE)
        self.assertEqual(r.returncode, 0, r.stderr)
        cycles = json_lines(r.stdout)
        self.assertEqual([c["cycle"] for c in cycles], [1, 2, 3])
        for c in cycles:
            self.assertEqual(set(c), {"cycle", "time", "slots"})
            self.assertEqual([(s["address"], s["online"], s["model"]) for s in c["slots"]],
                             [(1, True, "KXA"), (2, True, "KXB"), (9, False, None)])
            self.assertEqual((c["slots"][2]["pv"], c["slots"][2]["sv"]), (None, None))
            # A KXB running a program shows its pattern and step where the SV would be.
            self.assertEqual((c["slots"][1]["sv"], c["slots"][1]["sv_text"]), (None, "00-00"))
        events = json_lines(r.stderr)
        self.assertTrue(events and all("event" in e and isinstance(e["message"], str) for e in events), events)
        self.assertEqual([(e["slot"], e["address"]) for e in events if e["event"] == "slot_lost"], [(3, 9)])
        # Each time-out is said of the controller it was counted for.
        timeouts = [e for e in events if e["event"] == "message" and "time out" in e["message"]]
        self.assertTrue(timeouts and all((e.get("slot"), e.get("address")) == (3, 9) for e in timeouts), events)

    def test_monitor_counts_cycles_until_interrupted(self):
        mon = subprocess.Popen([KXCTL, "--json", "monitor", "--address", "1", *LINE], cwd=self.dir, env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = [json.loads(mon.stdout.readline()) for _ in range(5)]
        mon.send_signal(signal.SIGINT)
        rest, err = mon.communicate(timeout=30)
        self.assertEqual((mon.returncode, err), (0, ""))
        numbers = [c["cycle"] for c in first + json_lines(rest)]
        self.assertEqual(numbers, list(range(1, len(numbers) + 1)))

    def test_monitor_lost_port_is_an_error_on_stderr_not_in_the_stream(self):
        ports = os.path.join(self.dir, "lost-ports")
        os.mkdir(ports)
        sim = subprocess.Popen([KXSIM, "--demo", "--ports-dir", ports, "--com", "8", "--wire-time", "off"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            self.assertTrue(sim.stdout.readline().startswith("kxsim: serving COM8"))
            mon = subprocess.Popen([KXCTL, "--json", "monitor", "--address", "1,2", "--port", "8", "--line",
                                    "9600-7E1-ASCII"], cwd=self.dir, env=dict(self.env, KX_PORTS_DIR=ports),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            json.loads(mon.stdout.readline())
        finally:
            sim.terminate()
            sim.wait(10)
            sim.stdout.close()
        out, err = mon.communicate(timeout=30)
        self.assertEqual(mon.returncode, 3)
        self.assertTrue(all(set(c) == {"cycle", "time", "slots"} for c in json_lines(out)))
        last = json_lines(err)[-1]
        self.assertEqual(last["exit"], 3)
        self.assertIn("was lost", last["error"])

    def test_scan(self):
        rc, text, out = self.both("scan", "--range", "1-5", "--port", str(COM), "--line", "9600-7E1-ASCII")
        self.assertEqual(rc, 0)
        doc = json.loads(out)
        lines = text.splitlines()
        self.assertEqual(doc["status"], lines[-1])
        self.assertEqual([f"{f['address_text']} {f['line']}" for f in doc["found"]], lines[:-1])
        self.assertEqual([(f["address"], f["baud"], f["data_bits"], f["parity"], f["stop_bits"], f["framing"])
                          for f in doc["found"]], [(a, 9600, 7, "E", 1, "ASCII") for a in range(1, 5)])
        self.assertEqual((doc["count"], doc["complete"]), (4, True))

    def upload(self, address):
        path = self.path(f"{address}.par")
        if not os.path.exists(path):
            rc, _ = self.kxctl("upload", "--address", str(address), "--out", path, *LINE)
            self.assertEqual(rc, 0)
        return path

    def test_par_show_values_in_shown_units_with_the_word_beside(self):
        # The SV item of each file is the SV the monitor shows for that controller,
        # except the KXB's, whose file does not hold its decimal point.
        cycle = json.loads(self.kxctl("--json", "monitor", "--address", "1,2,3,4", "--cycles", "1", *LINE)[1])
        sv = {s["address"]: s["sv"] for s in cycle["slots"]}
        for address, sv_register in ((1, "4701"), (2, "4701"), (3, "4701"), (4, "1001")):
            rc, text, out = self.both("par", "show", self.upload(address))
            self.assertEqual(rc, 0)
            doc = json.loads(out)
            lines = text.splitlines()
            self.assertEqual((doc["header"], doc["model"]), (lines[0], FAMILY[address]))
            items = doc["items"]
            self.assertEqual([f"{i['register']} = {i.get('raw', i['value'])}" for i in items], lines[1:])
            for i in items:
                self.assertTrue(i["value"] is None or isinstance(i["value"], (int, float)), i)
                self.assertEqual("raw" in i, i["value"] != i.get("raw", i["value"]) or i["value"] is None, i)
            item = next(i for i in items if i["register"] == sv_register)
            if address == 2:
                self.assertEqual((item["value"], item["raw"]), (None, 1000))
            else:
                self.assertEqual(item["value"], sv[address], item)
                self.assertEqual(item["raw"], round(sv[address] * 10), item)

    def test_par_diff(self):
        b, c = self.upload(2), self.upload(3)
        rc, text, out = self.both("par", "diff", b, b)
        self.assertEqual((rc, text, json.loads(out)["same"], json.loads(out)["differences"]), (0, "", True, []))

        # Another family: compared byte by byte, as the text says.
        rc, text, out = self.both("par", "diff", b, c)
        self.assertEqual(rc, 1)
        doc = json.loads(out)
        lines = text.splitlines()
        self.assertFalse(doc["same"])
        self.assertEqual((doc["compared"], doc["model_a"], doc["model_b"]), ("bytes", "KXB", "KXC"))
        self.assertIn(f"({doc['model_a']}, {doc['model_b']})", lines[0])
        self.assertEqual([f"byte {d['byte']}: {d['a']['value']} -> {d['b']['value']}" for d in doc["differences"]],
                         lines[1:])

        # Against the live controller, item by item: it knows its decimal point.
        rc, text, out = self.both("par", "diff", *LINE, b, "@2")
        doc = json.loads(out)
        self.assertEqual((doc["compared"], doc["model_a"], doc["model_b"]), ("items", "KXB", "KXB"))
        word = lambda side: side.get("raw", side["value"]) if side else "(not written)"
        self.assertEqual([f"{d['register']}: {word(d['a'])} -> {word(d['b'])}" for d in doc["differences"]],
                         text.splitlines())
        self.assertEqual(rc, 1 if doc["differences"] else 0)

    def test_errors_are_objects_on_stderr_with_the_exit_status(self):
        cases = [
            # a file that cannot be opened is an argument error
            (("par", "show", self.path("none.par")), 2),
            (("menu", "show", self.path("none.m$s")), 2),
            (("ramp", "show", self.path("none.r$s")), 2),
            (("rec", "export", self.path("none.rec")), 2),
            (("fw", "info", self.path("none.kxf")), 2),
            (("params", "--address", "9", "--timeout", "1", *LINE), 1),
            (("params", "--address", "1", "--port", "11", "--line", "9600-7E1-ASCII"), 2),
            (("monitor", "--address", "0", *LINE), 2),
            (("scan", "--range", "1-2", "--port", "11"), 2),
            (("nonsense",), 2),
            (("send", *LINE, ":010300000001FB"), 2),  # no JSON to print: refused (the text is fine)
        ]
        for args, status in cases:
            with self.subTest(args=args):
                r = self.run_kxctl("--json", *args)
                self.assertEqual((r.returncode, r.stdout), (status, ""))
                last = json_lines(r.stderr)[-1]
                self.assertEqual(last["exit"], status)
                self.assertTrue(last["error"].startswith("kxctl"), last)
                if args[0] == "send":
                    continue
                # The same words as the text.
                text = self.run_kxctl(*args)
                self.assertEqual(text.returncode, status)
                self.assertIn(last["error"], text.stderr)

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
                self.assertEqual((int(step.rstrip(":")), time), (s["step"], s["duration"]))
                self.assertTrue(shown(s, "sv", sv), (s, sv))
        self.assertIsNone(next(lines, None))

    def test_fw_info(self):
        fw = self.path("kxb.kxf")
        subprocess.run([KXSIM, "--make-firmware", fw, "--model", "KXB", "--version", "1.0A", "--records", "4"],
                       check=True)
        rc, text, out = self.both("fw", "info", fw)
        self.assertEqual(rc, 0)
        doc = json.loads(out)
        self.assertTrue(doc["ok"])
        self.assertEqual(doc["model"], "KXB")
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
        self.assertEqual([(s["slot"], s["address"]) for s in doc["slots"]], [(1, 1), (2, 2)])
        self.assertEqual(header, "sample,time," + ",".join(f"Device {s['slot']} (address {s['address']})"
                                                            for s in doc["slots"]))
        self.assertEqual(doc["period_seconds"], 0.5)
        self.assertEqual(len(doc["samples"]), 3)
        for s, row in zip(doc["samples"], rows):
            fields = row.split(",")
            self.assertEqual((int(fields[0]), fields[1]), (s["sample"], s["time_of_day"]))
            self.assertEqual([None if f == "" else float(f) for f in fields[2:]], s["values"])


if __name__ == "__main__":
    KXCTL, KXSIM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
