// SPDX-License-Identifier: MIT
#include "FileErrors.h"

EFCreateError::EFCreateError(const QByteArray& fileName)
    : std::runtime_error("Cannot create file " + fileName.toStdString()) {}
