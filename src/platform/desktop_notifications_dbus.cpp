/*
 * Sends notifications as blocking libdbus calls over a private connection.
 * connect_notification_server opens and registers that connection and passes it to a
 * DbusNotificationServer, which owns it from then on. The first show asks the server for its
 * capabilities, and the answer decides whether bodies are escaped. Small owning wrappers release
 * messages and errors on every early return.
 */
#include "platform/desktop_notifications.h"

#include <dbus/dbus.h>

#include <string_view>
#include <vector>

namespace {
constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";

int timeout_ms() { return static_cast<int>(NOTIFICATION_CALL_TIMEOUT.count()); }

// Holds one reference, or null when libdbus returned no message; callers test value before use. A
// copy would drop the same reference twice.
struct Message {
  DBusMessage* value = nullptr;
  explicit Message(DBusMessage* m) : value(m) {}
  ~Message() {
    if (value) dbus_message_unref(value);
  }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
};

// libdbus requires an initialised error before it can fill it in; freeing one that was never set
// is harmless.
struct Error {
  DBusError value;
  Error() { dbus_error_init(&value); }
  ~Error() { dbus_error_free(&value); }
};

// libdbus aborts the process on a string that is not valid UTF-8: every
// text is checked before it is appended.
bool valid_text(const std::string& text) {
  // The validator stops at the first NUL, so without the search "ab", NUL and more text would pass
  // and be sent as just "ab".
  return text.find('\0') == std::string::npos && dbus_validate_utf8(text.c_str(), nullptr);
}

bool append_string(DBusMessageIter* iter, const std::string& text) {
  const char* value = text.c_str();
  return dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
}

// Adds one key and variant pair. T must have the exact width libdbus reads for the type, hence
// dbus_bool_t (32 bits) and not bool. Each close stands before "&& ok" so that an opened container
// is closed even when an append failed.
template <typename T>
bool append_hint(DBusMessageIter* dict, const char* key, int type, const char* signature, T value) {
  DBusMessageIter entry, variant;
  if (!dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)) return false;
  bool ok = dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  if (ok) {
    ok = dbus_message_iter_append_basic(&variant, type, &value);
    ok = dbus_message_iter_close_container(&entry, &variant) && ok;
  }
  return dbus_message_iter_close_container(dict, &entry) && ok;
}

class DbusNotificationServer final : public NotificationServer {
 public:
  explicit DbusNotificationServer(DBusConnection* connection) : connection_(connection) {}
  ~DbusNotificationServer() override {
    // A private connection has to be closed explicitly before its last reference is dropped.
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }

  std::optional<std::uint32_t> show(const DesktopNotification& notification) override {
    if (!valid_text(notification.summary) || !valid_text(notification.body)) return std::nullopt;
    // Comes before the body is built, since it sets body_markup_. If the call fails, the next show
    // asks again.
    if (!capabilities_read_) read_capabilities();
    const std::string body = body_markup_ ? escape_notification_markup(notification.body) : notification.body;
    Message call(dbus_message_new_method_call(SERVICE, PATH, INTERFACE, "Notify"));
    if (!call.value) return std::nullopt;
    DBusMessageIter args, actions, hints;
    dbus_message_iter_init_append(call.value, &args);
    const dbus_uint32_t replaces = notification.replaces_id;
    // -1 leaves the display time to the server.
    const dbus_int32_t expire = -1;
    // The order of the appends is the signature of Notify: name, replaced id, icon, summary, body,
    // actions, hints, expiry. The empty actions array has to be sent as well.
    bool ok = append_string(&args, NOTIFICATION_APP_NAME) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
              append_string(&args, DESKTOP_ENTRY_NAME) && append_string(&args, notification.summary) &&
              append_string(&args, body);
    ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
         dbus_message_iter_close_container(&args, &actions);
    ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints);
    if (ok) {
      ok = append_hint(&hints, "desktop-entry", DBUS_TYPE_STRING, "s", DESKTOP_ENTRY_NAME) &&
           append_hint(&hints, "suppress-sound", DBUS_TYPE_BOOLEAN, "b", dbus_bool_t{TRUE});
      ok = dbus_message_iter_close_container(&args, &hints) && ok;
    }
    ok = ok && dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expire);
    if (!ok) return std::nullopt;
    Error error;
    // Blocks the calling thread for up to 2500 ms; a first show makes two such calls and can take
    // about 5 seconds.
    Message reply(dbus_connection_send_with_reply_and_block(connection_, call.value, timeout_ms(), &error.value));
    if (!reply.value || dbus_error_is_set(&error.value)) return std::nullopt;
    dbus_uint32_t id = 0;
    if (!dbus_message_get_args(reply.value, &error.value, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID))
      return std::nullopt;
    return id;
  }

 private:
  void read_capabilities() {
    Message call(dbus_message_new_method_call(SERVICE, PATH, INTERFACE, "GetCapabilities"));
    if (!call.value) return;
    Error error;
    Message reply(dbus_connection_send_with_reply_and_block(connection_, call.value, timeout_ms(), &error.value));
    if (!reply.value || dbus_error_is_set(&error.value)) return;
    // Set once a reply is in, before it is parsed, so a reply of an unexpected shape is not
    // requested again.
    capabilities_read_ = true;
    DBusMessageIter args, items;
    if (!dbus_message_iter_init(reply.value, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) return;
    dbus_message_iter_recurse(&args, &items);
    // Past the last element the type is DBUS_TYPE_INVALID, which ends the loop. Each name points
    // into the reply and is not freed.
    while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING) {
      const char* name = nullptr;
      dbus_message_iter_get_basic(&items, &name);
      if (name && std::string_view(name) == "body-markup") body_markup_ = true;
      dbus_message_iter_next(&items);
    }
  }

  DBusConnection* connection_;
  bool capabilities_read_ = false;
  bool body_markup_ = false;
};
}  // namespace

std::unique_ptr<NotificationServer> connect_notification_server(const std::string& address) {
  dbus_threads_init_default();
  Error error;
  DBusConnection* connection = nullptr;
  if (address.empty()) {
    connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error.value);
  } else if ((connection = dbus_connection_open_private(address.c_str(), &error.value))) {
    // dbus_bus_get_private registers by itself, but a connection opened by address must do so
    // before the bus will route its calls.
    if (!dbus_bus_register(connection, &error.value)) {
      dbus_connection_close(connection);
      dbus_connection_unref(connection);
      connection = nullptr;
    }
  }
  if (!connection) return nullptr;
  // Connections from dbus_bus_get_private end the process by default when the bus goes away.
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  return std::make_unique<DbusNotificationServer>(connection);
}
