#include "app/Services/Update/Updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <utility>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Services/Update/UpdateInstall.h"
#include "app/Services/Update/VersionCompare.h"
#include "interop/NativeClient.h"

namespace Quorvelle::App::Services {
namespace {

// One update at a time per process: two would race over the same three files.
std::atomic<bool> g_applying{false};

// Delivers a result from the event loop, as every other outcome is.
template <typename Result>
void DeliverLater(QObject* context, std::function<void(Result)> done, Result result) {
  QTimer::singleShot(0, context, [done = std::move(done), result = std::move(result)] { done(result); });
}

// Lives from the start of an apply to its end; verification and the file
// work run on a pool thread so a large build never blocks the caller.
class UpdateApplyJob : public QObject {
 public:
  UpdateApplyJob(UpdateInfo info, QObject* context, std::function<void(bool)> done, UpdateApplyOptions options)
      : info_(std::move(info)), context_(context), done_(std::move(done)), options_(std::move(options)) {}

  void Start() {
    HttpGet(QUrl(info_.Url, QUrl::StrictMode), options_.download, this,
            [this](HttpResult result) { OnDownloaded(std::move(result)); });
  }

 private:
  void OnDownloaded(HttpResult result) {
    if (!result.ok() || context_ == nullptr) {
      Finish(false);
      return;
    }
    // Nothing deletes the job before OnInstalled has run, so the pool thread
    // may hold it by a plain pointer.
    QThreadPool::globalInstance()->start([job = this, body = std::move(result.body), sha = info_.Sha256,
                                          path = options_.executablePath, files = options_.files] {
      const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
      const bool installed = digest == sha && InstallUpdate(path, body, *files);
      QMetaObject::invokeMethod(
          job, [job, installed] { job->OnInstalled(installed); }, Qt::QueuedConnection);
    });
  }

  // Without a caller to hand over to there is no one to close the running
  // build, so the new one is not started then.
  void OnInstalled(bool installed) {
    Finish(installed && context_ != nullptr && QProcess::startDetached(options_.executablePath, QStringList()));
  }

  void Finish(bool ok) {
    g_applying = false;
    deleteLater();
    if (context_ != nullptr) done_(ok);
  }

  UpdateInfo info_;
  QPointer<QObject> context_;
  std::function<void(bool)> done_;
  UpdateApplyOptions options_;
};

}  // namespace

QString Updater::RunningExecutablePath() {
  static const QString path =
      QCoreApplication::instance() != nullptr ? QCoreApplication::applicationFilePath() : QString();
  return path;
}

void Updater::CleanupAfterUpdate(const QString& executablePath, UpdateFileOps& files) {
  RemoveOldBuild(executablePath, files);
}

void Updater::CheckAsync(const QString& currentVersion, QObject* context,
                         std::function<void(std::optional<UpdateInfo>)> done, HttpLimits limits) {
  const std::optional<QUrl> base = UpdateHostBase();
  if (!base) {
    DeliverLater<std::optional<UpdateInfo>>(context, std::move(done), std::nullopt);
    return;
  }
  HttpGet(ServiceUrl(*base, QStringLiteral("/quorvelle/manifest.txt")), limits, context,
          [currentVersion, done = std::move(done)](HttpResult result) {
            std::optional<UpdateInfo> info;
            if (result.ok()) info = ReadUpdateManifest(QString::fromUtf8(result.body));
            if (info && !IsNewer(info->Version, currentVersion)) info.reset();
            done(std::move(info));
          });
}

void Updater::CheckAsync(QObject* context, std::function<void(std::optional<UpdateInfo>)> done) {
  CheckAsync(Interop::NativeClient::Version(), context, std::move(done));
}

bool Updater::IsNewer(const QString& candidate, const QString& current) { return IsNewerVersion(candidate, current); }

void Updater::ApplyAsync(const UpdateInfo& info, QObject* context, std::function<void(bool)> done) {
  ApplyAsync(info, context, std::move(done), UpdateApplyOptions{});
}

void Updater::ApplyAsync(const UpdateInfo& info, QObject* context, std::function<void(bool)> done,
                         const UpdateApplyOptions& options) {
  const QUrl url(info.Url, QUrl::StrictMode);
  if (options.executablePath.isEmpty() || !IsPermittedServiceUrl(url) || g_applying.exchange(true)) {
    DeliverLater(context, std::move(done), false);
    return;
  }
  auto* job = new UpdateApplyJob(info, context, std::move(done), options);
  job->Start();
}

}  // namespace Quorvelle::App::Services
