// Visibility of the support layer's public names. The extension modules are built with
// hidden visibility, so what they call in the shared support library is exported here.
#pragma once

#define SUPPORT_API __attribute__((visibility("default")))
