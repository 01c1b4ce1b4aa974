"""The report's section on the settings from the command line, from
settings.json (settings_bench.py): its text, its table and its goals."""

import statistics

median = statistics.median

SETTINGS = (
    "The example CALLBACK.CFG (%d B) in build-bench/settings, warm cache. "
    "`callback-config --get sysop-name FILE` against `cat FILE`, and "
    "`callback-config --set area-code=N FILE` against `sed -i "
    "'2s/.*/N\\r/' FILE` followed by one fsync of the file (timed in the "
    "driver, added to sed's time), each writing a new N every round and "
    "checked to leave the same bytes; `callback-config --set-from BATCH "
    "FILE` of all twelve values against one `sed -i` of the twelve lines "
    "and one fsync, in the same way; and `callback-config --print` of %d "
    "board directories, each holding a copy of the example, in one call "
    "against `cat` of their %d files. Every run is a process of its own "
    "with standard output on /dev/null, timed from spawn to reap; the "
    "sides alternate, the order swapped every round, and ratios are per "
    "round. Medians (min) over %d rounds.")


def ms_text(seconds):
    values = [s * 1e3 for s in seconds]
    return "%.2f (%.2f)" % (median(values), min(values))


def settings(data, ratios_text, met, table):
    """Lines of the section and rows of the goal table; the report's own
    helpers are handed in."""
    reference = [a + b for a, b in zip(data["sed_s"], data["fsync_s"])]
    get_ratios = [a / b for a, b in zip(data["get_s"], data["cat_s"])]
    set_ratios = [a / b for a, b in zip(data["set_s"], reference)]
    reference12 = [a + b for a, b in zip(data["sed12_s"], data["fsync12_s"])]
    set_from_ratios = [a / b for a, b in zip(data["set_from_s"], reference12)]
    print_ratios = [a / b for a, b in zip(data["print_s"],
                                          data["cat_boards_s"])]
    boards = data["boards"]
    rows = [
        ("--get sysop-name", ms_text(data["get_s"]), "cat",
         ms_text(data["cat_s"]), ratios_text(get_ratios)),
        ("--set area-code=N", ms_text(data["set_s"]), "sed -i + fsync",
         ms_text(reference), ratios_text(set_ratios)),
        ("", "", "of which sed -i", ms_text(data["sed_s"]), ""),
        ("", "", "of which fsync", ms_text(data["fsync_s"]), ""),
        ("--set-from (twelve values)", ms_text(data["set_from_s"]),
         "sed -i (twelve lines) + fsync", ms_text(reference12),
         ratios_text(set_from_ratios)),
        ("", "", "of which sed -i", ms_text(data["sed12_s"]), ""),
        ("", "", "of which fsync", ms_text(data["fsync12_s"]), ""),
        ("--print of %d boards" % boards, ms_text(data["print_s"]),
         "cat of %d files" % boards, ms_text(data["cat_boards_s"]),
         ratios_text(print_ratios)),
    ]
    lines = ["## Settings from the command line", "",
             SETTINGS % (data["file_bytes"], data["boards"], data["boards"],
                         data["rounds"]), ""]
    lines += table(("command", "ms", "reference", "ms", "ratio"), rows)
    goals = [
        ("--get / cat", ratios_text(get_ratios), "<= 2x",
         met(median(get_ratios), 2.0)),
        ("--set / (sed -i + one fsync)", ratios_text(set_ratios), "<= 2x",
         met(median(set_ratios), 2.0)),
        ("--set-from of twelve / (sed -i + one fsync)",
         ratios_text(set_from_ratios), "<= 2x",
         met(median(set_from_ratios), 2.0)),
        ("--print of %d boards / cat of %d files" % (boards, boards),
         ratios_text(print_ratios), "<= 2x", met(median(print_ratios), 2.0)),
    ]
    return lines + [""], goals
