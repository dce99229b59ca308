// The whole array layer: kinds, views, references, objects, dispatch, subscripts, creation, exceptions.
#pragma once

#include "arraymodel/ArrayFactory.hpp"
#include "arraymodel/ArrayType.hpp"
#include "arraymodel/Dispatch.hpp"
#include "arraymodel/Exception.hpp"
#include "arraymodel/Identifiers.hpp"
#include "arraymodel/Object.hpp"
#include "arraymodel/RawAccess.hpp"
#include "arraymodel/Subscript.hpp"
#include "arraymodel/TypedArray.hpp"
