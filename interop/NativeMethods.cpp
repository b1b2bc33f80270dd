/*
 * Wraps the text-taking native entries in one pattern: a Utf8Argument on the stack holds the
 * bytes, and its pointer goes to the entry in the current table. The argument has to be a named
 * local, because the pointer is good only while that object lives. Nothing is kept between calls,
 * and results are not checked here.
 */
#include "interop/NativeMethods.h"

#include <QByteArray>

#include "interop/NativeApi.h"

namespace Quorvelle::Interop {

namespace {

// The UTF-8 copy of one argument, alive until the end of the call.
class Utf8Argument {
 public:
  explicit Utf8Argument(const OptionalText& text) : present_(text.has_value()) {
    // A present but empty text becomes a pointer to "", not a null pointer, so the native side can
    // tell it from an absent one.
    if (present_) bytes_ = text->toUtf8();
  }
  // QByteArray keeps a NUL after its data, so constData() is a C string.
  const char* get() const { return present_ ? bytes_.constData() : nullptr; }

 private:
  // Needed beside bytes_, which is empty for both an absent and an empty text.
  bool present_;
  QByteArray bytes_;
};

}  // namespace

int NativeMethods::IdentityLoad(const OptionalText& path) {
  const Utf8Argument path_arg(path);
  return NativeApi::Current().identity_load(path_arg.get());
}

int NativeMethods::IdentityImprove(const OptionalText& path, int target_level, int64_t try_budget) {
  const Utf8Argument path_arg(path);
  // Runs on a background task, so the table is read off the interface thread; no ScopedReplacement
  // may begin or end while that can happen.
  return NativeApi::Current().identity_improve(path_arg.get(), target_level, try_budget);
}

int NativeMethods::ClientConnect(qv_client* handle, const OptionalText& host, uint16_t port,
                                 const OptionalText& nickname, const OptionalText& password) {
  const Utf8Argument host_arg(host);
  const Utf8Argument nickname_arg(nickname);
  const Utf8Argument password_arg(password);
  // Each text has its own copy, so one can be null while the others are not.
  return NativeApi::Current().client_connect(handle, host_arg.get(), port, nickname_arg.get(), password_arg.get());
}

void NativeMethods::ClientDisconnect(qv_client* handle, const OptionalText& reason) {
  const Utf8Argument reason_arg(reason);
  NativeApi::Current().client_disconnect(handle, reason_arg.get());
}

int NativeMethods::ClientSend(qv_client* handle, const OptionalText& command) {
  const Utf8Argument command_arg(command);
  // No length goes along: the NUL after the copy marks the command's end.
  return NativeApi::Current().client_send(handle, command_arg.get());
}

int NativeMethods::AudioSetInputDevice(qv_client* handle, const OptionalText& device_id) {
  const Utf8Argument device_arg(device_id);
  return NativeApi::Current().audio_set_input_device(handle, device_arg.get());
}

int NativeMethods::AudioSetOutputDevice(qv_client* handle, const OptionalText& device_id) {
  const Utf8Argument device_arg(device_id);
  return NativeApi::Current().audio_set_output_device(handle, device_arg.get());
}

int NativeMethods::AudioPlayFile(qv_client* handle, const OptionalText& path, float volume) {
  const Utf8Argument path_arg(path);
  return NativeApi::Current().audio_play_file(handle, path_arg.get(), volume);
}

void NativeMethods::ClientSetTicket(qv_client* handle, const OptionalText& ticket) {
  const Utf8Argument ticket_arg(ticket);
  NativeApi::Current().client_set_ticket(handle, ticket_arg.get());
}

void NativeMethods::SetLogFile(const OptionalText& path, int level) {
  const Utf8Argument path_arg(path);
  NativeApi::Current().set_log_file(path_arg.get(), level);
}

}  // namespace Quorvelle::Interop
