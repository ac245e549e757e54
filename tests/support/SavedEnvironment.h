// SavedEnvironment: keeps an environment variable's value (or its absence) and puts it back when
// it goes out of scope, so a test can change the variable freely.
#pragma once

#include <cstdlib>
#include <string>

class SavedEnvironment {
 public:
  explicit SavedEnvironment(const char* name) : name_(name) {
    const char* value = getenv(name);
    had_ = value != nullptr;
    if (had_) value_ = value;
  }
  ~SavedEnvironment() { Restore(); }
  // Puts the saved value (or absence) back now; the destructor does it again harmlessly.
  void Restore() {
    if (had_)
      setenv(name_.c_str(), value_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  std::string name_;
  std::string value_;
  bool had_ = false;
};
