"""CPU time and memory of a whole process tree, read from /proc.

A tree is a process and every process below it. CPU time is the sum of
utime and stime of each process in it, plus cutime and cstime, which hold
the time of children that have already ended and been waited for; so a
page process that ends during a run still counts, once. Memory is the
proportional set size (Pss in smaps_rollup), which shares a page mapped by
several processes among them, so a tree's sum does not count the shared
libraries of its processes several times over.
"""
import os
import threading

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    # The command name may hold spaces and parentheses; fields follow the last ")".
    return stat[stat.rindex(")") + 2:].split()


def tree_pids(root):
    """The root and all its descendants that are alive now."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            ppid = int(_stat_fields(entry)[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def tree_cpu_seconds(root):
    """utime + stime + cutime + cstime over the tree, in seconds."""
    ticks = 0
    for pid in tree_pids(root):
        try:
            fields = _stat_fields(pid)
        except OSError:
            continue
        # After the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14).
        ticks += sum(int(value) for value in fields[11:15])
    return ticks / CLOCK_TICKS


def tree_pss_kb(root):
    """Pss of every process in the tree, in KiB."""
    total = 0
    for pid in tree_pids(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


class PeakPss:
    """Samples a tree's Pss every period seconds until stopped; keeps the peak."""

    def __init__(self, root, period=0.05):
        self.root = root
        self.period = period
        self.peak_kb = tree_pss_kb(root)
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.done.wait(self.period):
            self.peak_kb = max(self.peak_kb, tree_pss_kb(self.root))

    def stop(self):
        self.done.set()
        self.thread.join()
        self.peak_kb = max(self.peak_kb, tree_pss_kb(self.root))
        return self.peak_kb
