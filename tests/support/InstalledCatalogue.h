#pragma once

#include "support/TestEnvironment.h"

#include "matrix/MatrixCatalog.h"

namespace TestEnv {
// The installed matrix catalogue of the build tree, loaded once per test program with its cache
// in a fresh folder; it lives as long as the program.
inline CMatrixCatalog& InstalledCatalogue()
{
    static CMatrixCatalog* catalogue = [] {
        auto* loaded = new CMatrixCatalog;
        loaded->LoadAll(BinaryPath(QStringLiteral("share/kalmeda/dmx")), NewFolder(QStringLiteral("cache")));
        return loaded;
    }();
    return *catalogue;
}
} // namespace TestEnv
