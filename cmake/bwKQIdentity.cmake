# The product's identity, written once. The generated header bwKQIdentity.h (target
# bwkq_identity) hands it to the code, the bundle's Info.plist is configured from the same
# variables, and the platform helpers (support/) get the preference domain's prefix as a
# compile definition.
set(BWKQ_MAKER Brimwell)             # the maker's name, as the product shows it
set(BWKQ_MAKER_DOMAIN brimwell.com)  # the maker's internet domain
set(BWKQ_PRODUCT bwKQ)               # the product's name
set(BWKQ_SUBTYPE bwKQ)
set(BWKQ_MANUFACTURER BrWl)

# Derived from the above. The bundle identifier is the maker's domain reversed and the product's
# name ("com.brimwell.bwKQ"); it is also the preference domain, which must not change, or the
# users' stored "Init" presets would no longer be found.
string(REPLACE "." ";" domain_labels "${BWKQ_MAKER_DOMAIN}")
list(REVERSE domain_labels)
list(JOIN domain_labels "." reversed_domain)
set(BWKQ_BUNDLE_ID_PREFIX "${reversed_domain}.")
set(BWKQ_BUNDLE_ID "${BWKQ_BUNDLE_ID_PREFIX}${BWKQ_PRODUCT}")
set(BWKQ_COMPONENT_NAME "${BWKQ_MAKER}: ${BWKQ_PRODUCT}")
set(BWKQ_WEB_SERVER "https://www.${BWKQ_MAKER_DOMAIN}")
set(BWKQ_WEB_PAGE "${BWKQ_WEB_SERVER}/${BWKQ_PRODUCT}")

# The version number 0xMMMMmmbb from the project's VERSION, written with eight hex digits.
math(EXPR BWKQ_VERSION_NUMBER
  "(${PROJECT_VERSION_MAJOR} << 16) | (${PROJECT_VERSION_MINOR} << 8) | ${PROJECT_VERSION_PATCH}")
math(EXPR version_hex "${BWKQ_VERSION_NUMBER}" OUTPUT_FORMAT HEXADECIMAL)
string(SUBSTRING "${version_hex}" 2 -1 version_hex)
string(LENGTH "${version_hex}" version_digits)
math(EXPR version_padding "8 - ${version_digits}")
string(REPEAT "0" ${version_padding} version_zeros)
set(BWKQ_VERSION_HEX "0x${version_zeros}${version_hex}")

# A four-character code is its four bytes, first byte highest.
foreach(code SUBTYPE MANUFACTURER)
  string(LENGTH "${BWKQ_${code}}" code_length)
  if(NOT code_length EQUAL 4)
    message(FATAL_ERROR "BWKQ_${code} \"${BWKQ_${code}}\" is not a four-character code")
  endif()
  string(HEX "${BWKQ_${code}}" BWKQ_${code}_HEX)
  string(TOUPPER "${BWKQ_${code}_HEX}" BWKQ_${code}_HEX)
endforeach()

set(BWKQ_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/bwKQIdentity.h.in ${BWKQ_GENERATED_DIR}/bwKQIdentity.h
               @ONLY)
add_library(bwkq_identity INTERFACE)
target_include_directories(bwkq_identity INTERFACE ${BWKQ_GENERATED_DIR})
