// Linked into each program that shows our windows: the module lives in a
// static library, so its plugin must be pulled in by name or the linker
// drops its type registrations.
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(QuorvellePlugin)
