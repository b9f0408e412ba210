#pragma once
// Controls carry the names the program's parts use for them as their object names, so tests and the
// screenshot program find them with findChild.

template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(name);
  return object;
}
