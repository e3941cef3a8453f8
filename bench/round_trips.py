#!/usr/bin/env python3
"""Where a transfer through the delay proxy spends its time, from the proxy's arrival log.

    round_trips.py <proxy log> [<gap ms>]           every connection, readable
    round_trips.py --tsv <label> <proxy log>        one tab-separated line per connection that
                                                    moved at least 1 MiB
    round_trips.py --medians <tsv lines>            medians per label of such lines
    round_trips.py --waits <proxy log> <first line> how often the client waited on the store's
                                                    answer before it sent again, summed over the
                                                    connections of the log from that line on

The log (korvant_delay_proxy with a log file) holds one line per block read from either side:
microseconds since the proxy started, connection number, up (client to server) or down, bytes.
A connection's time is split into:
  set-up    from its first block to the first large block of the bulk direction (the one that
            carried more): connecting, login, opening the remote file;
  bulk      from there to the last block of the bulk direction that can hold data (1 KiB or
            more), split again into pauses (at
            least <gap ms>, default 4, in which the sender sent nothing) and sending. On a line
            whose round trip is far longer than the gap, a pause is the sender waiting on the
            other side's answers: their count is the number of round trips the data stalled on;
  close     from the last bulk block to the connection's last block: the last answers, closing
            the file and the session.
"""
import statistics
import sys
from collections import defaultdict

FIELDS = ("setup_ms", "bulk_ms", "bulk_bytes", "pauses", "pause_ms", "close_ms")


def connections(path):
    blocks = defaultdict(lambda: {"up": [], "down": []})
    with open(path) as log:
        for line in log:
            micros, connection, direction, size = line.split()
            blocks[int(connection)][direction].append((int(micros), int(size)))
    return blocks


def split(sides, gap_us):
    up = sum(size for _, size in sides["up"])
    down = sum(size for _, size in sides["down"])
    bulk = sides["up" if up >= down else "down"]
    everything = sorted(sides["up"] + sides["down"])
    first, last = everything[0][0], everything[-1][0]
    # The bulk data starts with the first of the large blocks: the handshake's are small.
    start = next((i for i, (_, size) in enumerate(bulk) if size >= 16384), 0)
    # It ends with the last block that can hold data: closing the file and the session take
    # blocks of a few dozen bytes.
    end = max((i for i, (_, size) in enumerate(bulk) if size >= 1024), default=len(bulk) - 1)
    data = bulk[start:max(start, end) + 1]
    pauses = [(b[0] - a[0]) / 1000 for a, b in zip(data, data[1:]) if b[0] - a[0] >= gap_us]
    return {
        "direction": "up" if up >= down else "down",
        "up": up,
        "down": down,
        "total_ms": (last - first) / 1000,
        "setup_ms": (data[0][0] - first) / 1000,
        "bulk_ms": (data[-1][0] - data[0][0]) / 1000,
        "bulk_bytes": sum(size for _, size in data),
        "pauses": len(pauses),
        "pause_ms": sum(pauses),
        "longest_ms": max(pauses, default=0.0),
        "close_ms": (last - data[-1][0]) / 1000,
    }


def readable(path, gap_us):
    for number, sides in sorted(connections(path).items()):
        c = split(sides, gap_us)
        print(f"connection {number}: {c['up']} bytes up, {c['down']} bytes down, "
              f"{c['total_ms']:.1f} ms from first to last block")
        bulk_ms = max(c["bulk_ms"], 1e-3)
        print(f"  set-up {c['setup_ms']:.1f} ms; bulk {c['direction']} {c['bulk_bytes']} bytes in "
              f"{c['bulk_ms']:.1f} ms ({c['bulk_bytes'] / bulk_ms / 1000:.1f} MB/s); "
              f"close {c['close_ms']:.1f} ms")
        sending = max(c["bulk_ms"] - c["pause_ms"], 1e-3)
        print(f"  pauses of >= {gap_us / 1000:.0f} ms: {c['pauses']}, {c['pause_ms']:.1f} ms "
              f"({100 * c['pause_ms'] / bulk_ms:.0f} % of the bulk time, longest "
              f"{c['longest_ms']:.1f} ms); sending {sending:.1f} ms")


def tsv(label, path):
    for _, sides in sorted(connections(path).items()):
        c = split(sides, 4000.0)
        # The last answers of the run before may be logged here: no transfer of their own.
        if c["bulk_bytes"] < (1 << 20):
            continue
        print("\t".join([label] + [f"{c[f]:.1f}" for f in FIELDS]))


def medians(path):
    rows = defaultdict(list)
    with open(path) as f:
        for line in f:
            label, *values = line.rstrip("\n").split("\t")
            rows[label].append([float(v) for v in values])
    print(f"{'':<24} {'runs':>4} {'set-up ms':>9} {'bulk ms':>8} {'bulk MB/s':>9} "
          f"{'pauses':>6} {'paused ms':>9} {'close ms':>8}")
    for label, runs in rows.items():
        m = {f: statistics.median(r[i] for r in runs) for i, f in enumerate(FIELDS)}
        rate = statistics.median(r[2] / max(r[1], 1e-3) / 1000 for r in runs)
        print(f"{label:<24} {len(runs):>4} {m['setup_ms']:9.0f} {m['bulk_ms']:8.0f} {rate:9.1f} "
              f"{m['pauses']:6.0f} {m['pause_ms']:9.0f} {m['close_ms']:8.0f}")


def waits(path, first_line):
    """A wait: the client sends after blocks came from the store, having sent nothing since. On a
    line whose delay far exceeds either side's own time, each wait is one round trip the
    protocol could not overlap; bulk data in flight does not count, its answers arrive while the
    client goes on sending."""
    last = {}
    count = 0
    with open(path) as log:
        for number, line in enumerate(log, 1):
            if number < first_line:
                continue
            _, connection, direction, _ = line.split()
            if direction == "up" and last.get(connection) == "down":
                count += 1
            last[connection] = direction
    print(count)


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "--tsv":
        tsv(args[1], args[2])
    elif len(args) == 3 and args[0] == "--waits":
        waits(args[1], int(args[2]))
    elif len(args) == 2 and args[0] == "--medians":
        medians(args[1])
    elif len(args) in (1, 2) and not args[0].startswith("--"):
        readable(args[0], float(args[1]) * 1000 if len(args) == 2 else 4000.0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
