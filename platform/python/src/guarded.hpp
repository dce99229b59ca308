// Runs C++ work at an entry point from Python, turning its exceptions into Python exceptions.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

namespace oxpy {

template <typename F, typename R>
R guarded(F&& work, R failure) noexcept
{
    try {
        return std::forward<F>(work)();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::overflow_error& e) {
        PyErr_SetString(PyExc_OverflowError, e.what());
    } catch (const std::out_of_range& e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unexpected error in the array package");
    }
    return failure;
}

}  // namespace oxpy
