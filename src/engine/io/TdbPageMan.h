// The page cache: page manager, client storages and page sites (see the headers below).
#pragma once

#include "TdbClientStorage.h"
#include "TdbPageManErrors.h"
#include "TdbPageManager.h"
#include "TdbStoragePageSite.h"
