/*
 * Binds a list of shortcuts to a desktop portal session and reports their keys, activations and
 * later key changes. One round, the flight, runs as a chain of asynchronous steps: close the old
 * session, create a new one, bind the offers, and list the keys if the bind answer lacks them;
 * flight_done ends it. GLib's callbacks reach the object through a bare pointer, so the destructor
 * has to cancel, unsubscribe and unwatch. A request has one slot for its path, subscription and
 * answer, so the steps of a flight follow one another. The name watch clears the state when the
 * portal goes and starts a new flight when it returns.
 */
#include "platform/gtk/portal_shortcuts.h"

#include "platform/bus_signals.h"
#include "platform/gtk/session_bus.h"

namespace orvan::gtk {
namespace {

constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
// Stable across starts: the desktop files the user's keys under the session's token.
constexpr const char* kSessionToken = "orvan_desktop";

// a(sa{sv}): each shortcut's id with its description and, when there is one, the preferred
// trigger.
GVariant* shortcuts_variant(const std::vector<platform::ShortcutOffer>& offers) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& offer : offers) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "description",
                          g_variant_new_string(offer.description.c_str()));
    if (offer.preferred) {
      const std::string trigger = platform::shortcut_trigger(*offer.preferred);
      // A trigger that comes out empty is left out, and the shortcut is still offered by id and
      // description.
      if (!trigger.empty()) {
        g_variant_builder_add(&props, "{sv}", "preferred_trigger",
                              g_variant_new_string(trigger.c_str()));
      }
    }
    g_variant_builder_add(&list, "(s@a{sv})", offer.id.c_str(), g_variant_builder_end(&props));
  }
  // The returned variant is floating: the builder or g_variant_new call it is passed to takes it
  // over, so the callers do not unref it.
  return g_variant_builder_end(&list);
}

// An a{sv} of options with the call's handle token, and room for more.
void init_options(GVariantBuilder* options, const std::string& token) {
  // The token must be the one the request path was predicted from, or the Response would come on
  // another path. The caller adds its own options and ends the builder.
  g_variant_builder_init(options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
}

// Null or a value of another type gives an empty list, not a failure.
platform::BoundShortcuts bound_of(GVariant* shortcuts) {
  platform::BoundShortcuts bound;
  if (!shortcuts || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) return bound;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const char* id = nullptr;
  GVariant* props = nullptr;
  // The loop frees props before each next step, so the body must not unref it; leaving the loop
  // early would need an unref. The id is borrowed from the variant.
  while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &props)) {
    const char* keys = nullptr;
    // A shortcut without a trigger description stays in the list, with empty keys.
    if (!g_variant_lookup(props, "trigger_description", "&s", &keys)) keys = "";
    bound.push_back({id, keys});
  }
  return bound;
}

// Null means the key is missing or has another type. A list that is present but empty is not null,
// and bind_shortcuts relies on that difference.
VariantPtr shortcuts_in(const VariantPtr& results) {
  return VariantPtr(
      g_variant_lookup_value(results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
}

void on_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
  static_cast<PortalShortcuts*>(self)->portal_appeared(owner);
}

void on_vanished(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<PortalShortcuts*>(self)->portal_vanished();
}

// The reply read here brings just the request object's path or a call error; the outcome itself
// comes through on_response. The finish call needs no access to self, so cancellation can be
// checked before self is touched.
void on_sent(GObject* bus, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // Cancelled: the object that asked is gone.
  if (error.cancelled()) return;
  static_cast<PortalShortcuts*>(self)->request_sent(
      reply ? Result<VariantPtr>(std::move(reply))
            : Result<VariantPtr>(orvan::error(error.message("portal çağrısı başarısız"))));
}

void on_closed(GObject* bus, GAsyncResult* result, gpointer self) {
  ErrorSlot error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (error.cancelled()) return;
  // A session that is gone already is as good as closed.
  static_cast<PortalShortcuts*>(self)->session_closed();
}

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer self) {
  // A body of another shape is dropped without an answer, and the request goes on waiting.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  // Holds the reference that "@a{sv}" handed out until this function returns; request_answered
  // takes one of its own for what it passes on.
  VariantPtr owned(results);
  static_cast<PortalShortcuts*>(self)->request_answered(response, results);
}

void on_portal_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* signal, GVariant* parameters, gpointer self) {
  static_cast<PortalShortcuts*>(self)->portal_signal(sender, signal, parameters);
}

}  // namespace

PortalShortcuts::PortalShortcuts() : cancellable_(adopt(g_cancellable_new())) {}

PortalShortcuts::~PortalShortcuts() {
  // Pending calls finish with "cancelled" and touch nothing of this object.
  g_cancellable_cancel(cancellable_.get());
  // The subscriptions keep a bare pointer to the bus, so they end while bus_ still holds it.
  // Callers still in waiting_ are dropped without being called.
  response_.reset();
  activated_.reset();
  changed_.reset();
  if (watch_) g_bus_unwatch_name(watch_);
}

// The newest offer replaces the one before, while each call's callback is added to those waiting.
void PortalShortcuts::bind(std::vector<platform::ShortcutOffer> offers,
                           std::function<void(Result<platform::BoundShortcuts>)> done) {
  offers_ = std::move(offers);
  waiting_.push_back(std::move(done));
  if (!bus_) {
    bus_ = session_bus();
    if (!bus_) {
      // Here done runs before bind returns. bus_ stays null, so the next bind tries to connect
      // again.
      flight_done(error("oturum veri yolu yok"));
      return;
    }
  }
  if (!watch_) {
    // The bus starts the portal when it can; "vanished" at once when it cannot.
    watch_ = g_bus_watch_name_on_connection(bus_.get(), portal::kName,
                                            G_BUS_NAME_WATCHER_FLAGS_AUTO_START, &on_appeared,
                                            &on_vanished, this, nullptr);
    return;
  }
  if (owner_.empty()) return;  // the watch reports first
  // The running flight may have sent an older offer already. With A in flight, binds B and C lead
  // to one more flight carrying C, and all three callbacks get its outcome.
  if (in_flight_) {
    again_ = true;
    return;
  }
  start_flight();
}

void PortalShortcuts::portal_appeared(const char* owner) {
  owner_ = owner;
  appeared_once_ = true;
  // Activations and changes count only from the portal itself: any program may emit a signal
  // with its interface and path. The bus delivers the portal's own only; portal_signal checks
  // the sender again.
  activated_ = std::make_unique<portal::SignalSubscription>(
      bus_.get(), g_dbus_connection_signal_subscribe(
                      bus_.get(), owner_.c_str(), kInterface, "Activated", portal::kPath, nullptr,
                      G_DBUS_SIGNAL_FLAGS_NONE, &on_portal_signal, this, nullptr));
  changed_ = std::make_unique<portal::SignalSubscription>(
      bus_.get(), g_dbus_connection_signal_subscribe(
                      bus_.get(), owner_.c_str(), kInterface, "ShortcutsChanged", portal::kPath,
                      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_portal_signal, this, nullptr));
  // A portal that came back after an end binds the latest offer again, unasked.
  if (!offers_.empty() && !in_flight_) start_flight();
}

// When the portal ends between flights nobody is told: offers_ is kept, and portal_appeared binds
// it again. Callers hear an error if a flight was cut off or no portal has been seen yet.
void PortalShortcuts::portal_vanished() {
  const bool never_seen = !appeared_once_;
  owner_.clear();
  // The session ended with its portal, so the next flight must not try to close it.
  session_.clear();
  activated_.reset();
  changed_.reset();
  if (in_flight_ || never_seen) {
    response_.reset();
    // The answer is dropped unrun because flight_done is called directly below; running it too
    // would end the flight twice.
    answer_ = nullptr;
    in_flight_ = false;
    flight_done(error(never_seen ? "masaüstü portalı yok" : "masaüstü portalı kapandı"));
  }
}

void PortalShortcuts::start_flight() {
  in_flight_ = true;
  // Cleared at the start, as this flight reads offers_ afresh; a bind from here on sets it again.
  again_ = false;
  // A new session for every offer: some desktops bind only what the session was created with.
  // The old one must be gone first, as the new one takes its token.
  if (session_.empty() || owner_.empty()) {
    create_session();
    return;
  }
  g_dbus_connection_call(bus_.get(), owner_.c_str(), session_.c_str(), portal::kSessionInterface,
                         "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         &on_closed, this);
  // The call has already put the path into its message. While session_ is empty, portal_signal
  // ignores late signals of the old session.
  session_.clear();
}

void PortalShortcuts::session_closed() {
  if (owner_.empty()) return;  // the portal went; its return starts again
  create_session();
}

void PortalShortcuts::call_with_request(
    const char* method, const std::function<GVariant*(const std::string& token)>& params,
    Answer answer) {
  const std::string token = portal::new_handle_token();
  // For a bus name ":1.42" and token "orvan_0000abcd_0" this gives
  // "/org/freedesktop/portal/desktop/request/1_42/orvan_0000abcd_0".
  request_path_ = portal::predicted_path(bus_.get(), "request", token);
  answer_ = std::move(answer);
  // Subscribed before the call: a portal may answer before the call's reply is read.
  response_ = std::make_unique<portal::SignalSubscription>(
      bus_.get(),
      g_dbus_connection_signal_subscribe(bus_.get(), owner_.c_str(), portal::kRequestInterface,
                                         "Response", request_path_.c_str(), nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &on_response, this, nullptr));
  g_dbus_connection_call(bus_.get(), owner_.c_str(), portal::kPath, kInterface, method,
                         params(token), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
                         cancellable_.get(), &on_sent, this);
}

void PortalShortcuts::request_sent(Result<VariantPtr> reply) {
  if (!reply) {
    response_.reset();
    // The slot is emptied before the answer runs, since the answer ends the flight and flight_done
    // may start another that fills it again.
    if (auto answer = std::exchange(answer_, nullptr)) answer(error(reply.error()));
    return;
  }
  const char* handle = nullptr;
  g_variant_get(reply->get(), "(&o)", &handle);
  // Older portals make the request object under a path of their own choosing.
  if (answer_ && request_path_ != handle) {
    // Assigning the new subscription below also ends the one on the predicted path.
    request_path_ = handle;
    response_ = std::make_unique<portal::SignalSubscription>(
        bus_.get(),
        g_dbus_connection_signal_subscribe(bus_.get(), owner_.c_str(), portal::kRequestInterface,
                                           "Response", request_path_.c_str(), nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, &on_response, this, nullptr));
  }
}

void PortalShortcuts::request_answered(guint32 response, GVariant* results) {
  auto answer = std::exchange(answer_, nullptr);
  // Must come before the answer runs: the answer to CreateSession calls bind_shortcuts, which
  // stores a new subscription here, and a later reset would end that one.
  response_.reset();
  if (!answer) return;
  // 0 is success and 1 the user's refusal; another code is put in the message, so 2 ends in "(2)".
  if (response != 0) {
    answer(error(response == 1 ? "kullanıcı kısayolları onaylamadı"
                               : "portal isteği reddetti (" + std::to_string(response) + ")"));
    return;
  }
  answer(VariantPtr(g_variant_ref(results)));
}

void PortalShortcuts::create_session() {
  const auto offers = offers_;
  call_with_request(
      "CreateSession",
      [offers](const std::string& token) {
        GVariantBuilder options;
        init_options(&options, token);
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(kSessionToken));
        // Plasma 5.27 binds only the shortcuts named here, whatever BindShortcuts says.
        g_variant_builder_add(&options, "{sv}", "shortcuts", shortcuts_variant(offers));
        return g_variant_new("(@a{sv})", g_variant_builder_end(&options));
      },
      [this](Result<VariantPtr> results) {
        if (!results) {
          flight_done(error(results.error()));
          return;
        }
        const char* session = nullptr;
        // The handle is accepted as a string or as an object path: a lookup with the wrong type
        // fails, so both are tried.
        if (!g_variant_lookup(results->get(), "session_handle", "&s", &session) &&
            !g_variant_lookup(results->get(), "session_handle", "&o", &session)) {
          flight_done(error("portal oturum göndermedi"));
          return;
        }
        session_ = session;
        bind_shortcuts();
      });
}

void PortalShortcuts::bind_shortcuts() {
  // This may be newer than the offer the session was created with. The bind that brought it has
  // set again_, so flight_done runs another flight with a new session.
  const auto offers = offers_;
  const std::string session = session_;
  call_with_request(
      "BindShortcuts",
      [offers, session](const std::string& token) {
        GVariantBuilder options;
        init_options(&options, token);
        return g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), shortcuts_variant(offers), "",
                             g_variant_builder_end(&options));
      },
      [this](Result<VariantPtr> results) {
        // Failures skip this branch and go to keys_answered, which ends the flight.
        if (results && !shortcuts_in(*results)) {
          list_shortcuts();  // the keys in force, asked separately
          return;
        }
        keys_answered(std::move(results));
      });
}

void PortalShortcuts::list_shortcuts() {
  const std::string session = session_;
  call_with_request(
      "ListShortcuts",
      [session](const std::string& token) {
        GVariantBuilder options;
        init_options(&options, token);
        return g_variant_new("(o@a{sv})", session.c_str(), g_variant_builder_end(&options));
      },
      [this](Result<VariantPtr> results) { keys_answered(std::move(results)); });
}

void PortalShortcuts::keys_answered(Result<VariantPtr> results) {
  if (!results) {
    flight_done(error(results.error()));
    return;
  }
  // If ListShortcuts brings no list either, the flight still succeeds, with an empty result.
  flight_done(bound_of(shortcuts_in(*results).get()));
}

void PortalShortcuts::flight_done(Result<platform::BoundShortcuts> outcome) {
  // Cleared before the callbacks run, so that a bind made from one of them can start a flight
  // instead of waiting for this one.
  in_flight_ = false;
  if (again_ && !owner_.empty()) {
    start_flight();  // the waiting callers get the newest offer's outcome
    return;
  }
  // Taken out first: a callback that binds again adds to the fresh waiting_, not to the list being
  // walked below.
  auto waiting = std::exchange(waiting_, {});
  if (waiting.empty()) {
    // Bound again after the portal came back: the keys may differ.
    if (outcome && events_.changed) events_.changed(*outcome);
    return;
  }
  for (auto& done : waiting) done(outcome);
}

void PortalShortcuts::portal_signal(const char* sender, const char* signal, GVariant* parameters) {
  // The g_variant_get formats below need exactly matching types, so the body's type string goes to
  // shortcut_signal with the sender and name.
  const platform::BusSignal received{sender ? sender : "", signal ? signal : "",
                                     g_variant_get_type_string(parameters)};
  switch (platform::shortcut_signal(received, owner_)) {
    case platform::ShortcutSignal::Activated: {
      const char* session = nullptr;
      const char* id = nullptr;
      g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
      // Session and id are borrowed from parameters. A signal for a session other than the current
      // one is dropped.
      if (session_.empty() || session_ != session || !events_.activated) return;
      events_.activated(id);
      return;
    }
    case platform::ShortcutSignal::Changed: {
      const char* session = nullptr;
      GVariant* shortcuts = nullptr;
      g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
      // Takes over the reference from "@a(sa{sv})" before the early return below, which would
      // otherwise leak it.
      VariantPtr owned(shortcuts);
      if (session_.empty() || session_ != session || !events_.changed) return;
      events_.changed(bound_of(shortcuts));
      return;
    }
    case platform::ShortcutSignal::Ignored:
      return;
  }
}

}  // namespace orvan::gtk
