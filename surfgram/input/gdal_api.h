// The GDAL library, loaded when a raster is first read rather than linked:
// GDAL and the hundred libraries it brings would otherwise be loaded by every
// run, a matrix or CSV too (about 25 ms and 30 MB each time). The functions
// the raster reader calls are looked up once, with their types taken from
// GDAL's own headers.
#pragma once

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <string>

namespace surfgram {

struct GdalApi {
  decltype(&GDALAllRegister) AllRegister;
  decltype(&GDALOpenEx) OpenEx;
  decltype(&GDALClose) Close;
  decltype(&GDALIdentifyDriverEx) IdentifyDriverEx;
  decltype(&GDALGetRasterXSize) GetRasterXSize;
  decltype(&GDALGetRasterYSize) GetRasterYSize;
  decltype(&GDALGetRasterCount) GetRasterCount;
  decltype(&GDALGetRasterBand) GetRasterBand;
  decltype(&GDALGetRasterDataType) GetRasterDataType;
  decltype(&GDALDataTypeIsComplex) DataTypeIsComplex;
  decltype(&GDALGetRasterNoDataValue) GetRasterNoDataValue;
  decltype(&GDALGetRasterScale) GetRasterScale;
  decltype(&GDALGetRasterOffset) GetRasterOffset;
  decltype(&GDALGetMaskFlags) GetMaskFlags;
  decltype(&GDALGetMaskBand) GetMaskBand;
  decltype(&GDALGetBlockSize) GetBlockSize;
  decltype(&GDALRasterIO) RasterIO;
  decltype(&GDALFlushRasterCache) FlushRasterCache;
  decltype(&GDALGetMetadata) GetMetadata;
  decltype(&GDALGetMetadataItem) GetMetadataItem;
  decltype(&GDALGetGeoTransform) GetGeoTransform;
  decltype(&GDALGetSpatialRef) GetSpatialRef;
  decltype(&GDALGetDescription) GetDescription;
  decltype(&GDALGetRasterUnitType) GetRasterUnitType;
  decltype(&OSRIsGeographic) IsGeographic;
  decltype(&OSRIsProjected) IsProjected;
  decltype(&OSRGetLinearUnits) GetLinearUnits;
  decltype(&CSLFetchNameValue) FetchNameValue;
  decltype(&VSIFileFromMemBuffer) FileFromMemBuffer;
  decltype(&VSIFCloseL) FCloseL;
  decltype(&VSIUnlink) Unlink;
  decltype(&CPLPushErrorHandlerEx) PushErrorHandlerEx;
  decltype(&CPLPopErrorHandler) PopErrorHandler;
  decltype(&CPLGetErrorHandlerUserData) GetErrorHandlerUserData;
};

// The library's functions, its drivers registered; null when it cannot be
// loaded, with why in *error (when error is not null). Loaded on the first
// call, from any thread; the library then stays loaded.
const GdalApi* gdal_api(std::string* error = nullptr);

}  // namespace surfgram
