"""Writes a polkit rule that gives one user, for udisks2, what the active
user of a local seat has: every action whose <allow_active> is "yes" in
udisks2's policy. The guest has no login manager, so polkit cannot see that
the user sits at the machine; the rule says it instead.

    polkit_rule.py USER POLICY_FILE RULES_FILE
"""

import json
import sys
import xml.etree.ElementTree as ElementTree


def active_user_actions(policy):
    actions = []
    for action in ElementTree.parse(policy).getroot().iter("action"):
        allow = action.find("defaults/allow_active")
        if allow is not None and allow.text.strip() == "yes":
            actions.append(action.get("id"))
    return actions


def main(user, policy, rules):
    actions = active_user_actions(policy)
    if not actions:
        raise SystemExit(f"{policy} allows the active user nothing")
    with open(rules, "w") as f:
        f.write("// udisks2 as the active user of the seat would have it\n"
                f"var actions = {json.dumps(actions)};\n"
                "polkit.addRule(function(action, subject) {\n"
                f"  if (subject.user == {json.dumps(user)} && actions.indexOf(action.id) >= 0)\n"
                "    return polkit.Result.YES;\n"
                "});\n")
    print(f"{rules}: {len(actions)} udisks2 actions for {user}")


if __name__ == "__main__":
    main(*sys.argv[1:])
