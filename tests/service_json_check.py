#!/usr/bin/env python3
"""Fails when a source file outside the network layer and the typed model
reads the service's state documents as raw JSON.

Screens and engines ask state/model/ for spaces, rooms, people, presence and
the rest; only src/net/ (which speaks the protocol) and src/state/model/ (which
builds the model from "state", "online" and "calendar") read those documents.
A file counts as reading them when it calls a JSON accessor (json_at,
json_i64, json_text, ...) or the raw look-ups find_by_id / space_profile, and
either names a service document (server_state, the presence document) or
reads a key that only the service's records carry.

Settings, local files and dialog data are not service state and pass without
being listed. ALLOWED names the few files that may read service JSON, each
with the reason, and the files not moved to the model yet; an entry that no
longer reads any is reported, so the list only shrinks."""
import pathlib
import re
import sys

# Folders whose business is the service's JSON.
OWNERS = ("net/", "state/model/")

READ = re.compile(r"\b(json_[a-z0-9_]+|find_by_id|find_record_by_id|space_profile)\s*\(")
DOCUMENT = re.compile(r"\bserver_state\b|\b(app|a|app_)\s*(\.|->)\s*presence\b|\bfind_by_id\s*\(|\bspace_profile\s*\(")
# Keys of the state's records that no settings file or local document uses.
# (Messages such as posts carry "uid" and "rid" too, so those two do not count.)
SERVICE_KEYS = ("gid", "other", "latest", "seen", "perms", "presenter", "badges", "role_id", "login",
                "profiles", "spaces", "rooms", "server_mute", "server_deaf")
KEY_READ = re.compile(r"\bjson_[a-z0-9_]+\s*\([^;]*?\"(" + "|".join(SERVICE_KEYS) + r")\"")

ALLOWED = {
    # The accessors themselves.
    "base/json_access.h": "the JSON accessors",
    "base/json_access.cpp": "the JSON accessors",
    # The top layer routes the service's messages: it is the model's caller.
    "app/dispatcher.cpp": "reads each service message to route it and to patch the model",
    # The rest still read service JSON.
    "state/actions.h": "still reads service JSON (space_profile, the state's look-ups)",
    "state/actions.cpp": "still reads service JSON (space_profile, the state's look-ups)",
    "state/space_labels.cpp": "still reads service JSON (the chat's labels of spaces and people)",
    "state/voice_rooms.cpp": "still reads service JSON (the chat's voice room rows)",
    "app/main_layout_regions.cpp": "still reads service JSON: the server settings dialog takes the space's record",
    "admin/roles.cpp": "still reads service JSON (roles, badges and members for the role dialogs)",
    "admin/server_menu.cpp": "still reads service JSON (the server menu's rows for the dialogs)",
    "call/call_actions.cpp": "still reads service JSON: the person cards take the service's record as their data",
}
# Not moved to the model yet: they still read service JSON.
STILL_READING = [
    # The chat's screens that still read the state's records.
    "chat/composer/composer.cpp",
    "chat/composer/composer_suggestions.cpp",
    "chat/composer/emoji_picker.cpp",
    "chat/composer/upload_dialog.cpp",
    "chat/messages/bot_card.cpp",
    "chat/messages/message_actions.cpp",
    "chat/messages/message_list.cpp",
    "chat/messages/message_menu.cpp",
    "chat/messages/message_row.cpp",
    "chat/messages/poll.cpp",
    "chat/messages/rich_message.cpp",
    "chat/navigation/channel_sidebar.cpp",
    "chat/navigation/friends_page.cpp",
    "chat/navigation/group_members.cpp",
    "chat/navigation/member_list.cpp",
    "chat/room/room_header.cpp",
    "chat/search/message_search.cpp",
    "chat/search/saved_posts.cpp",
    # The dialogs take the service's records as their data, and read keys the
    # model does not keep yet (security, bots, bans, rules, filters, badges).
    "dialogs/account_security.cpp",
    "dialogs/bots_manager.cpp",
    "dialogs/dialog_layer.cpp",
    "dialogs/emoji_manager.cpp",
    "dialogs/group_dialog.cpp",
    "dialogs/invites.cpp",
    "dialogs/message_filter.cpp",
    "dialogs/profile_editor.cpp",
    "dialogs/server/member_roles.cpp",
    "dialogs/server/role_editor.cpp",
    "dialogs/server/room_overrides.cpp",
    "dialogs/server/server_settings.cpp",
    "dialogs/user_card.cpp",
]
ALLOWED.update({name: "still reads service JSON" for name in STILL_READING})


def reads_service_json(text):
    if not READ.search(text):
        return False
    return bool(DOCUMENT.search(text) or KEY_READ.search(text))


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    faults, found = [], set()
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        name = path.relative_to(src).as_posix()
        if name.startswith(OWNERS):
            continue
        if not reads_service_json(path.read_text(encoding="utf-8", errors="replace")):
            continue
        found.add(name)
        if name in ALLOWED:
            continue
        faults.append(f"src/{name}: reads the service's JSON; ask state/model/ instead")
    for line in faults:
        print(line)
    # Others move files to the model at the same time: a stale entry is a
    # reminder, not a failure.
    for name in sorted(set(ALLOWED) - found):
        print(f"note: src/{name} no longer reads service JSON; drop it from the list")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
