# Outside oracle for the signature checks: libsodium signs what our Ed25519 verifier reads.
foreach(t base_tests updates_tests)
  if(TARGET ${t})
    find_library(OV_SODIUM_LIB sodium REQUIRED)
    target_link_libraries(${t} PRIVATE ${OV_SODIUM_LIB})
  endif()
endforeach()
