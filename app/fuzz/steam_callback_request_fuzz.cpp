// The browser's request to the loopback callback: the token search and the
// percent-decoding of what it finds.
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/Services/SignIn/CallbackRequest.h"
#include "app/Services/SignIn/PercentDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Quorvelle::App::Services;
  const QByteArrayView request(data, static_cast<qsizetype>(size));
  if (const auto token = FindCallbackToken(request)) {
    if (token->size() > request.size()) std::abort();
  }
  const QString text = QString::fromLatin1(request);
  // Decoding never lengthens the text: an escape gives at most one unit.
  if (PercentDecode(text).size() > text.size()) std::abort();
  return 0;
}
