# -DBRENLOW_SANITIZE=ON builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# -DBRENLOW_SANITIZE=thread with ThreadSanitizer.
string(TOUPPER "${BRENLOW_SANITIZE}" _brenlow_san)
if(_brenlow_san STREQUAL "ON" OR _brenlow_san STREQUAL "ADDRESS")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(BRENLOW_SANITIZER=1)
elseif(_brenlow_san STREQUAL "THREAD")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(BRENLOW_SANITIZER=1 BRENLOW_TSAN=1)
elseif(NOT _brenlow_san STREQUAL "OFF" AND NOT _brenlow_san STREQUAL "")
  message(FATAL_ERROR "BRENLOW_SANITIZE must be OFF, ON or thread")
endif()
