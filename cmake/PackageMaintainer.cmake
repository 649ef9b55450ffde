# The Maintainer field of the Debian package: "Name <address>", with a name
# and an address whose host has a domain (lintian refuses chancela@localhost
# as a bogus mail host, and dpkg a field without a name in it).
function(chancela_valid_maintainer value result)
  if(value MATCHES "^[^<>@ ][^<>@]* <[^<>@ ]+@[^<>@ .]+(\\.[^<>@ .]+)+>$")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
