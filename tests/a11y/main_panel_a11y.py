"""What a screen reader finds on the main panel of the running program.

Run by run_a11y.sh inside a D-Bus session with the accessibility bus up and the
program started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Walks the main
panel's accessible tree through AT-SPI (pyatspi), checks names and roles, then
gives a command through the screen reader's own actions (tick channel 3, press
"Команда") and waits for channel 3's state to be spoken as on, then off.
Every wait has a deadline; the script exits 1 with what it missed.
"""
import re
import sys
import time

import pyatspi

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def find_app(deadline):
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "orvex":
                for child in app:
                    if child is not None and child.name.startswith("ORVEX-2 — программная панель"):
                        return child
        time.sleep(0.2)
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def named(nodes, role, name):
    return [n for n in nodes if n.getRole() == role and n.name == name]


def main():
    window = find_app(time.monotonic() + 30)
    if window is None:
        print("the main panel did not appear on the accessibility bus within 30 s")
        return 1
    # The panel names its controls once it is loaded: wait for the first name.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not named(list(walk(window)), pyatspi.ROLE_CHECK_BOX, "Канал 1"):
        time.sleep(0.1)
    nodes = list(walk(window))

    for k in range(1, 25):
        check(len(named(nodes, pyatspi.ROLE_CHECK_BOX, f"Канал {k}")) == 1,
              f"one check box 'Канал {k}'")
        check(len(named(nodes, pyatspi.ROLE_SPIN_BUTTON, f"Время канала {k}, с")) == 1,
              f"one spin button 'Время канала {k}, с'")
        state = [n for n in nodes if n.getRole() == pyatspi.ROLE_LABEL and
                 re.fullmatch(f"Состояние канала {k}: (выключен|включён|неисправен)"
                              "(, не обновляется)?", n.name)]
        check(len(state) == 1, f"one label 'Состояние канала {k}: …'")
    check(len(named(nodes, pyatspi.ROLE_SPIN_BUTTON, "Общее время, с")) == 1,
          "the common time field 'Общее время, с'")
    check(len(named(nodes, pyatspi.ROLE_LABEL, "Модуль открыт: да")) == 1, "LED 'Модуль открыт: да'")
    check(len(named(nodes, pyatspi.ROLE_LABEL, "Ошибка: нет")) == 1, "LED 'Ошибка: нет'")
    combos = [n for n in nodes if n.getRole() == pyatspi.ROLE_COMBO_BOX]
    check(len(combos) == 1, "one combo box (the manual switch)")
    if combos:
        labels = [target.name for relation in combos[0].getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        check("Ручной режим" in labels, f"the manual switch labelled 'Ручной режим' (got {labels})")
        check(combos[0].name == "ВЫКЛ", f"the manual switch's value 'ВЫКЛ' (got {combos[0].name!r})")
    check(any(n.getRole() == pyatspi.ROLE_ALERT for n in nodes), "the state-read note as an alert")
    check(not [n for n in nodes if n.getRole() in (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_SPIN_BUTTON)
               and n.name == "Каналы коммутации"], "no control named after its group")

    def act(role, name):
        found = named(list(walk(window)), role, name)
        if not found:
            failures.append(f"nothing to act on: {name}")
            return
        found[0].queryAction().doAction(0)

    # Channel 3's lamp, asked for its name as a screen reader hears it change.
    lamp3 = [n for n in list(walk(window)) if n.getRole() == pyatspi.ROLE_LABEL and
             n.name.startswith("Состояние канала 3:")]

    def spoken_within(name, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if lamp3 and re.fullmatch(re.escape(name) + "(, не обновляется)?", lamp3[0].name) and \
                    not lamp3[0].name.endswith("не обновляется"):
                return True
            time.sleep(0.05)
        return False

    # A command long enough to be heard however busy the machine is.
    common = named(list(walk(window)), pyatspi.ROLE_SPIN_BUTTON, "Общее время, с")
    check(len(common) == 1, "the common time field to set")
    if common:
        common[0].queryValue().currentValue = 4.0
        check(abs(common[0].queryValue().currentValue - 4.0) < 1e-9, "the common time set to 4 s")
    on_at = None
    act(pyatspi.ROLE_CHECK_BOX, "Канал 3")
    act(pyatspi.ROLE_PUSH_BUTTON, "Команда")
    check(spoken_within("Состояние канала 3: включён", 10), "channel 3 spoken as on after the command")
    on_at = time.monotonic()
    check(spoken_within("Состояние канала 3: выключен", 15), "channel 3 spoken as off after its 4 s")
    check(time.monotonic() - on_at > 3, "channel 3 on for its 4 s, not less")

    # The journal window and the manual, opened from their menu items as a
    # screen reader's user would: their table and panes have names too.
    def app_frames():
        app = window.parent
        return [f for f in app if f is not None]

    def frame_within(title, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for f in app_frames():
                if f.name == title:
                    return f
            time.sleep(0.1)
        return None

    act(pyatspi.ROLE_MENU_ITEM, "Журнал команд")
    journal = frame_within("Журнал команд", 5)
    check(journal is not None, "the journal window opened from its menu item")
    if journal is not None:
        check(any(n.getRole() == pyatspi.ROLE_TABLE and n.name == "Журнал команд" for n in walk(journal)),
              "the journal's table named 'Журнал команд'")
    act(pyatspi.ROLE_MENU_ITEM, "Руководство")
    manual = frame_within("Справка — ORVEX.chm", 5)
    check(manual is not None, "the manual opened from its menu item")
    if manual is not None:
        names = {n.name for n in walk(manual)}
        for pane in ("Содержание", "Указатель", "Страница руководства"):
            check(pane in names, f"the manual's pane '{pane}'")

    for f in failures:
        print("missing:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
