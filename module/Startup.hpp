// Start-up of the module: the proxy types in the orvane package, then the array package's capsule.
#pragma once

namespace PythonOrvaneDataArray {

// Prepares everything the conversions need; throws std::runtime_error on failure.
void initPythonOrvaneDataArray();

namespace detail {

// Readies the proxy types and adds orvane.object and orvane.dictionary to the orvane package, once
// per process; a failed attempt is repeated in full by the next call.
void initOrvaneObjectTypes();

}  // namespace detail
}  // namespace PythonOrvaneDataArray
