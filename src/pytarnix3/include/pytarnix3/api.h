// What the shared library pytarnix3_readout exports to the modules that link it.
#pragma once

#define PYTARNIX3_API __attribute__((visibility("default")))
