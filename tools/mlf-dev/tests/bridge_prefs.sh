#!/usr/bin/env bash
# The preference, recent-list and design-setting commands through the dispatcher: the
# preferences read back from the file, whole replacement, refusals, the cleared list and its
# failure, and the settings change reader's refusals.
set -euo pipefail
PYTHONPATH="$(dirname "$0")" exec python3 - "$1" <<'PY'
import json, os
from calls_steps import *

def body(tool, d):
    open(d + "/m.md", "w").write("---\ntitle: Short\nauthor: A\n---\n\n# One\n\nFirst words here.\n")
    defaults = {"ui_language": None, "update_check": False, "default_folder": None, "welcome_seen": False, "tour_seen": False}
    s = d + "/state"
    set_prefs = lambda p: ("prefs_set", {"prefs": p})
    chosen = {"ui_language": "de", "update_check": False, "default_folder": None, "welcome_seen": False, "tour_seen": True}
    run(tool, [
        ("prefs_get", {}, answer(test=lambda a: a == defaults and list(a) == list(defaults))),
        set_prefs({}) + (answer(defaults),),
        set_prefs([]) + (answer(defaults),),
        set_prefs({"update_check": None}) + (shell("~expected a boolean"),),
        set_prefs({"ui_language": "de", "tour_seen": True}) + (answer(chosen),),
        set_prefs({"default_folder": "relative"}) + (error("invalid-settings"),),
        set_prefs({"ui_language": "not a tag"}) + (error("invalid-settings"),),
        set_prefs({"colour": 1}) + (shell("~unknown field `colour`, expected one of `ui_language`, `update_check`, `default_folder`, `welcome_seen`, `tour_seen`"),),
        set_prefs([None, False, None, False, False, 1]) + (shell("~invalid length 6, expected fewer elements in array"),),
        set_prefs(3) + (shell("~expected struct Prefs"),),
        ("prefs_set", {}, shell("command prefs_set missing required key prefs")),
        ("prefs_get", {}, answer(chosen)),
        set_prefs(["en", True, "/home", True]) + (answer({"ui_language": "en", "update_check": True, "default_folder": "/home",
                                                          "welcome_seen": True, "tour_seen": False}),),
        set_prefs({"ui_language": None}) + (answer(defaults),),
        ("recent_list", {}, answer([])),
        ("import_manuscript", {"path": d + "/m.md"}, answer()),
        ("project_save_as", {"path": d + "/book"}, answer()),
        ("recent_list", {}, answer(test=lambda a: [i["file_name"] for i in a] == ["book.marrowleaf"])),
        ("recent_clear", {}, null()),
        ("recent_list", {}, answer([])),
    ], s)
    assert json.load(open(s + "/recent.json")) == {"projects": []}

    # No data directory: defaults and an empty list are answered, writing is refused.
    run(tool, [
        ("prefs_get", {}, answer(defaults)),
        ("recent_list", {}, answer([])),
        set_prefs({}) + (error("not-found", "could not save the preferences: "),),
        ("recent_clear", {}, error("not-found", "could not save the list of recent projects: ")),
    ])

    # A recent list that cannot be written: the error object and one WARN line.
    w = d + "/unwritable"
    os.makedirs(w + "/recent.json/x")
    run(tool, [("recent_clear", {}, error("write-failed", "could not save the list of recent projects: "))], w)
    log = [l.split(" ", 1)[1] for l in open(w + "/Logs/marrowleaf.log").read().splitlines()]
    assert log == ["WARN recent list not cleared: WriteFailed"], log

    # Design settings: the change reader's forms and refusals, and the service's.
    change = lambda c: ("settings_set", {"change": c})
    settings = lambda a: list(a) == ["status", "settings"] and list(a["settings"]) == ["style", "target", "warnings"]
    run(tool, [
        ("settings_get", {}, error("no-project")),
        change({}) + (error("no-project"),),
        ("import_manuscript", {"path": d + "/m.md"}, answer()),
        ("settings_get", {}, answer(test=lambda a: list(a) == ["style", "target", "warnings"])),
        change({}) + (answer(test=settings),),
        change([]) + (answer(test=settings),),
        change([None, None, {}, None]) + (answer(test=settings),),
        change({"trim": None, "target": None}) + (answer(test=settings),),
        change(["classic"]) + (answer(test=lambda a: a["settings"]["style"]["theme"] == "classic"),),
        change([None, None, {}, None, 1]) + (shell("~invalid length 5, expected fewer elements in array"),),
        change({"Theme": "classic"}) + (shell("~unknown field `Theme`, expected one of `theme`, `trim`, `params`, `target`"),),
        change(None) + (shell("~expected struct SettingsChange"),),
        change({"theme": 3}) + (shell("~expected a string"),),
        change({"params": None}) + (shell("~expected a map"),),
        change({"zeta": 1, "theme": 5}) + (shell("~expected a string"),),
        ("settings_set", {}, shell("command settings_set missing required key change")),
        change({"theme": "no-such-theme"}) + (error("invalid-settings"),),
        ("design_presets", {}, answer(test=lambda a: len(a["trims"]) == 7 and a["retailers"][-1]["page_limits"] is None)),
    ])

main(body)
PY
