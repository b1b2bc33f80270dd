// Client handle entries: create, connect, send, poll and the status reads.
#include <cstring>
#include <new>
#include <string>

#include "core/c_api/api_state.h"
#include "core/crypto.h"
#include "core/quorvelle_native.h"
#include "core/text_util.h"
#include "core/wire_constants.h"

using qv::api::guarded;
using qv::api::guarded_void;

extern "C" {

qv_client* qv_client_create(void) {
  return guarded<qv_client*>(nullptr, [] {
    {
      // The same mutex that qv_init holds around crypto_init. It is released before the client is
      // built, so other entries do not wait for the construction.
      std::lock_guard<std::mutex> lock(qv::api::api_mutex());
      qv::crypto_init();
    }
    // Both ways to fail end in null: nothrow covers the allocation, and guarded catches what the
    // constructor throws.
    return new (std::nothrow) qv_client;
  });
}

void qv_client_destroy(qv_client* client) {
  // The destructor disconnects and joins the network thread, so this call can block; deleting null
  // does nothing.
  guarded_void([&] { delete client; });
}

int qv_client_connect(qv_client* client, const char* host, int port, const char* nickname, const char* password) {
  if (client == nullptr || host == nullptr || nickname == nullptr) return 0;
  return guarded(0, [&] {
    qv::Identity identity;
    {
      // Copied in a scope of its own: resolving the host can be slow, and set_last_error below
      // locks this same mutex, which is not recursive.
      std::lock_guard<std::mutex> lock(qv::api::api_mutex());
      identity = qv::api::identity();
    }
    if (!identity.loaded()) {
      qv::api::set_last_error("call qv_identity_load first");
      return 0;
    }
    // Only the low 16 bits are used, so 70000 would connect to port 4464.
    const auto low_port = static_cast<uint16_t>(static_cast<unsigned>(port) & 0xFFFFu);
    if (!client->client.connect(host, low_port, nickname, password != nullptr ? password : "", identity)) {
      // The client keeps its error to itself; qv_last_error reads only the process-wide text.
      qv::api::set_last_error(client->client.last_error());
      return 0;
    }
    return 1;
  });
}

void qv_client_disconnect(qv_client* client, const char* reason) {
  if (client == nullptr) return;
  guarded_void([&] { client->client.disconnect(reason != nullptr ? reason : "disconnected"); });
}

int qv_client_send(qv_client* client, const char* command) {
  if (client == nullptr || command == nullptr) return 0;
  return guarded(0, [&] {
    // Measured before it is copied: an oversize text is refused without
    // allocating room for it.
    const size_t length = std::strlen(command);
    if (length > qv::kMaxCommandBytes) {
      qv::api::set_last_error(qv::format_text("command too long: %zu bytes, the server takes at most %zu", length,
                                              qv::kMaxCommandBytes));
      return 0;
    }
    // An empty command is refused without an error text, so qv_last_error still gives the earlier
    // one.
    if (length == 0) return 0;
    // The empty and oversize cases were returned above, so a refusal here means that no connection
    // is in progress.
    if (!client->client.queue_command(std::string(command, length))) {
      qv::api::set_last_error("not connected");
      return 0;
    }
    return 1;
  });
}

int qv_client_poll(qv_client* client, char* buffer, int capacity) {
  if (client == nullptr) return 0;
  // Polling also drives the client's check for lost audio devices, so it has to go on even when no
  // events are expected.
  return guarded(0, [&] { return client->client.poll_event(buffer, capacity); });
}

void qv_client_set_ticket(qv_client* client, const char* ticket) {
  if (client == nullptr) return;
  // A null ticket clears the stored one. A running connection keeps the copy it took at connect.
  guarded_void([&] { client->client.set_ticket(ticket != nullptr ? ticket : ""); });
}

// 0 equals kDisconnected, so a null handle reads as disconnected.
int qv_client_state(qv_client* client) { return client == nullptr ? 0 : client->client.status(); }

uint16_t qv_client_id(qv_client* client) { return client == nullptr ? 0 : client->client.client_id(); }

int qv_client_ping(qv_client* client) { return client == nullptr ? 0 : client->client.ping_ms(); }

}  // extern "C"
