// Mesa's software driver is a plug-in that the GL library loads with the first context and unloads when the
// display closes. Its per-process state (allocated once, referenced from the driver's own data) is then
// left without a reference, and the leak check reports it from "<unknown module>", which cannot be told
// from a leak of ours. Keeping the driver loaded for the life of the test program leaves that state
// referenced and its frames named, as for the scanner backend (tests/support/DeviceFixtures.cpp).

#include <dlfcn.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace
{
// The driver folder: LIBGL_DRIVERS_PATH where it is set (Mesa reads it too), else "dri" in the folder of the
// GL library the program is linked with (the system's library folder, where the C library lies too).
QString driverFolder()
{
    const QByteArray baOverride = qgetenv("LIBGL_DRIVERS_PATH");
    if (!baOverride.isEmpty())
        return QFile::decodeName(baOverride.split(':').first());
    Dl_info info{};
    void* pSymbol = dlsym(RTLD_DEFAULT, "glXGetProcAddress");
    if (!pSymbol)
        pSymbol = dlsym(RTLD_DEFAULT, "dlopen");
    if (!pSymbol || !dladdr(pSymbol, &info) || !info.dli_fname)
        return QString();
    const QString strLibrary = QFile::decodeName(info.dli_fname);
    return strLibrary.left(strLibrary.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/dri");
}

[[maybe_unused]] const bool g_bDriverPinned = []
{
    const QString strFolder = driverFolder();
    if (strFolder.isEmpty())
        return false;
    const QByteArray baPath = QFile::encodeName(strFolder + QStringLiteral("/swrast_dri.so"));
    return dlopen(baPath.constData(), RTLD_NOW | RTLD_NODELETE) != nullptr;
}();
} // namespace
