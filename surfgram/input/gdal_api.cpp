/*
 * Loads the GDAL library at run time and hands out a table of its functions. The first gdal_api
 * call runs load, which opens the library, looks up each function by its C name and registers the
 * drivers; later calls return the same stored result. One missing function makes the whole load
 * fail, so a caller holding the table can call each entry without a null check.
 */
#include "surfgram/input/gdal_api.h"

#include <dlfcn.h>

#ifndef SURFGRAM_GDAL_LIBRARY
#define SURFGRAM_GDAL_LIBRARY "libgdal.so"
#endif

namespace surfgram {

namespace {

struct Loaded {
  GdalApi api{};
  bool ok = false;
  std::string error;
};

// F comes from the GdalApi field, so the untyped address gets the type in GDAL's headers. The
// first missing name is kept in error and later ones do not replace it.
template <class F>
bool find(void* library, const char* name, F& function, std::string& error) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  if (function == nullptr && error.empty()) error = std::string(SURFGRAM_GDAL_LIBRARY) + " lacks " + name;
  return function != nullptr;
}

Loaded load() {
  Loaded l;
  // The library of the GDAL the reader was built against, by its soname.
  void* library = ::dlopen(SURFGRAM_GDAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror gives the reason once and may be null, and a std::string must not be made from null.
    const char* why = ::dlerror();
    l.error = why ? why : "cannot load " SURFGRAM_GDAL_LIBRARY;
    return l;
  }
  GdalApi& a = l.api;
  std::string& e = l.error;
  // &= does not stop at a failure as && would, so every field is set, to null where the name is
  // missing.
  bool ok = find(library, "GDALAllRegister", a.AllRegister, e);
  ok &= find(library, "GDALOpenEx", a.OpenEx, e);
  ok &= find(library, "GDALClose", a.Close, e);
  ok &= find(library, "GDALIdentifyDriverEx", a.IdentifyDriverEx, e);
  ok &= find(library, "GDALGetRasterXSize", a.GetRasterXSize, e);
  ok &= find(library, "GDALGetRasterYSize", a.GetRasterYSize, e);
  ok &= find(library, "GDALGetRasterCount", a.GetRasterCount, e);
  ok &= find(library, "GDALGetRasterBand", a.GetRasterBand, e);
  ok &= find(library, "GDALGetRasterDataType", a.GetRasterDataType, e);
  ok &= find(library, "GDALDataTypeIsComplex", a.DataTypeIsComplex, e);
  ok &= find(library, "GDALGetRasterNoDataValue", a.GetRasterNoDataValue, e);
  ok &= find(library, "GDALGetRasterScale", a.GetRasterScale, e);
  ok &= find(library, "GDALGetRasterOffset", a.GetRasterOffset, e);
  ok &= find(library, "GDALGetMaskFlags", a.GetMaskFlags, e);
  ok &= find(library, "GDALGetMaskBand", a.GetMaskBand, e);
  ok &= find(library, "GDALGetBlockSize", a.GetBlockSize, e);
  ok &= find(library, "GDALRasterIO", a.RasterIO, e);
  ok &= find(library, "GDALFlushRasterCache", a.FlushRasterCache, e);
  ok &= find(library, "GDALGetMetadata", a.GetMetadata, e);
  ok &= find(library, "GDALGetMetadataItem", a.GetMetadataItem, e);
  ok &= find(library, "GDALGetGeoTransform", a.GetGeoTransform, e);
  ok &= find(library, "GDALGetSpatialRef", a.GetSpatialRef, e);
  ok &= find(library, "GDALGetDescription", a.GetDescription, e);
  ok &= find(library, "GDALGetRasterUnitType", a.GetRasterUnitType, e);
  ok &= find(library, "OSRIsGeographic", a.IsGeographic, e);
  ok &= find(library, "OSRIsProjected", a.IsProjected, e);
  ok &= find(library, "OSRGetLinearUnits", a.GetLinearUnits, e);
  ok &= find(library, "CSLFetchNameValue", a.FetchNameValue, e);
  ok &= find(library, "VSIFileFromMemBuffer", a.FileFromMemBuffer, e);
  ok &= find(library, "VSIFCloseL", a.FCloseL, e);
  ok &= find(library, "VSIUnlink", a.Unlink, e);
  ok &= find(library, "CPLPushErrorHandlerEx", a.PushErrorHandlerEx, e);
  ok &= find(library, "CPLPopErrorHandler", a.PopErrorHandler, e);
  ok &= find(library, "CPLGetErrorHandlerUserData", a.GetErrorHandlerUserData, e);
  if (!ok) return l;
  // Done before the table is handed out, as GDALOpenEx finds formats only among registered
  // drivers.
  a.AllRegister();
  l.ok = true;
  return l;
}

}  // namespace

const GdalApi* gdal_api(std::string* error) {
  // Loaded once for the process: a library and its registered drivers are
  // the process's anyway, and GDAL is not made to be unloaded.
  static const Loaded loaded = load();
  // A failed load is remembered too: each later call gives null and the same text.
  if (!loaded.ok && error) *error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace surfgram
