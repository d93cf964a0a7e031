# This build folder's own update key pair, for a build given no publisher key: the
# private half is made here at the first configure, with the openssl command, and kept by
# later ones; nothing of it is in the sources or in a built program. The stand-in core signs
# the updates the tests install with it (`ombrik-core tool sign-update --key=...`), and the
# program trusts its public half, so no one without this file can sign for this build.
#
# Sets OMBRIK_UPDATE_SIGNING_KEY (the private key's PEM file) and OMBRIK_UPDATE_KEY_PUBLIC
# (its raw 32-byte public key in base64).

find_program(OMBRIK_OPENSSL_PROGRAM openssl)
if(NOT OMBRIK_OPENSSL_PROGRAM)
  message(FATAL_ERROR "The openssl command is needed to make this build's update key pair (scripts/setup "
                      "installs it). Or set OMBRIK_UPDATE_PUBLIC_KEY to the publisher's key, or "
                      "OMBRIK_UPDATE_KEY_PAIR=OFF for a build that installs no update.")
endif()

set(_key_dir ${CMAKE_BINARY_DIR}/update-key)
set(OMBRIK_UPDATE_SIGNING_KEY ${_key_dir}/update-signing-key.pem)
file(MAKE_DIRECTORY ${_key_dir})
file(CHMOD ${_key_dir} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
if(NOT EXISTS ${OMBRIK_UPDATE_SIGNING_KEY})
  # Made under a temporary name in the private folder and renamed whole, so a configure
  # stopped half way leaves no key that is not one.
  set(_made ${OMBRIK_UPDATE_SIGNING_KEY}.tmp)
  file(REMOVE ${_made})
  execute_process(COMMAND ${OMBRIK_OPENSSL_PROGRAM} genpkey -algorithm ed25519 -out ${_made}
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "openssl could not make the update key pair: ${_err}")
  endif()
  file(CHMOD ${_made} PERMISSIONS OWNER_READ OWNER_WRITE)
  file(RENAME ${_made} ${OMBRIK_UPDATE_SIGNING_KEY})
  message(STATUS "Made this build's update key pair: ${OMBRIK_UPDATE_SIGNING_KEY}")
endif()
file(CHMOD ${OMBRIK_UPDATE_SIGNING_KEY} PERMISSIONS OWNER_READ OWNER_WRITE)

# The public half as a SubjectPublicKeyInfo: its 12 bytes of header are the 16 base64
# characters below, and the raw key the rest.
execute_process(COMMAND ${OMBRIK_OPENSSL_PROGRAM} pkey -in ${OMBRIK_UPDATE_SIGNING_KEY} -pubout
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _pem ERROR_VARIABLE _err)
string(REGEX REPLACE "-----[A-Z ]+-----|[\r\n]" "" _spki "${_pem}")
if(NOT _rc EQUAL 0 OR NOT _spki MATCHES "^MCowBQYDK2VwAyEA([A-Za-z0-9+/]+=)$")
  message(FATAL_ERROR "${OMBRIK_UPDATE_SIGNING_KEY} is not an Ed25519 private key; remove it and configure "
                      "again for a new pair. ${_err}")
endif()
set(OMBRIK_UPDATE_KEY_PUBLIC ${CMAKE_MATCH_1})
# A key file taken away or replaced makes the next build configure again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OMBRIK_UPDATE_SIGNING_KEY})
