// Tests against the scripted one-module VISA library (scripted_module.cpp):
// the binding is pointed at it, and its two set-up functions are at hand.
#ifndef ORVEX_TESTS_DRIVER_SCRIPTED_MODULE_H
#define ORVEX_TESTS_DRIVER_SCRIPTED_MODULE_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "visa/visa_binding.h"

namespace driver_test {

class ScriptedModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    visaBindingUseLibrary(SCRIPTED_LIBRARY);
    library_ = dlopen(SCRIPTED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    *reinterpret_cast<void**>(&answer_) = dlsym(library_, "scripted_module_answer");
    *reinterpret_cast<void**>(&readAs_) = dlsym(library_, "scripted_module_read_as");
    ASSERT_NE(answer_, nullptr);
    ASSERT_NE(readAs_, nullptr);
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
    visaBindingUseLibrary(nullptr);
  }
  // Every command from now on ends with these status bits.
  void (*answer_)(ViUInt16) = nullptr;
  // Reads of a register give this value from now on.
  void (*readAs_)(ViUInt16, ViUInt16) = nullptr;

 private:
  void* library_ = nullptr;
};

}  // namespace driver_test

#endif
