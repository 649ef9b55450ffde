/*
 * Supplies constant key material as Base64 text: two pairs, each a certificate and the private key
 * that belongs to it. Nothing here runs or changes, and the text has to be decoded before it can
 * serve as a certificate or key. The pairs and the committed seeds depend on each other: an
 * envelope made for one of these certificates opens only with the key of the same pair. Replacing
 * a pair therefore means making its seeds again, or they no longer reach the decryption.
 */
#pragma once

// Two recipients fixed for the fuzz targets, so that the committed seeds
// (envelopes made by openssl for them) reach the decryption itself: an RSA
// certificate (key transport) and an EC P-256 one (key agreement), each
// self-signed, with its PKCS#8 key. Made once with openssl req; test keys,
// never used for anything else.

namespace fuzzrecipients {

// Adjacent literals are joined with nothing between them, so this is one unbroken Base64 string,
// without line breaks and without PEM's BEGIN and END lines. The order of the pieces is the order
// of the encoded bytes: none may be moved or dropped.
inline constexpr const char* kRsaCertificate =
    "MIIDCTCCAfGgAwIBAgIUPphGPeAxWdSpJVCrXVWRUQwTpG8wDQYJKoZIhvcNAQELBQAwEzERMA8G"
    "A1UEAwwIRnV6eiBSU0EwIBcNMjYxMjI0MDEwODEyWhgPMjEyNjExMzAwMTA4MTJaMBMxETAPBgNV"
    "BAMMCEZ1enogUlNBMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAs/An90gu+Mzprtkw"
    "3sZWriy4ZcNtc/MOgN0g8ZZL4W3aGkVoADlC7D08dBPQfADHvEHuj2lmVdByq0ANLgWWG/7a5p96"
    "uBuM0uGLk56rtBuQuwLwxlVOLH7dqfnhHMOeeU5iV2zZHcZ6TTvHalHdMejxnJyjZ8nfRFctc4YA"
    "WV09YlEwsaPmQRhkPL6WBmXF+aAsm7AQvbMVovJkB5Vug6VS9nbjeQFLg+0wgQvhVtUzWkv5uYYf"
    "IKIwfcIs41QEhgoA9eKATLHRA7W5WxzgzIT5V6a7B/Fz7eo5qGbWDBLR2/o8bZ3zehue95Vi5+Jr"
    "f0xXnnYpfNHEV8Gpd6O5WQIDAQABo1MwUTAdBgNVHQ4EFgQUAR5HICrVjsJEI/BgX3e5fUyT/WUw"
    "HwYDVR0jBBgwFoAUAR5HICrVjsJEI/BgX3e5fUyT/WUwDwYDVR0TAQH/BAUwAwEB/zANBgkqhkiG"
    "9w0BAQsFAAOCAQEAnuC12mbusS3xBMggAHoA9mWv/9d8iMEJ4hkJP8wF2bdcgeOJMS6HKPLqnZtB"
    "pvl3PQIwOfSDIeD5V97fmCIv7lcK+/lujsem0T2KPSB/zMP1Gqd5Y36TeD2emYbAT3CGoPlnRCFE"
    "Lso5LjRfajmS+kSpAfLe+oTjeK6B7GhKGPCq88jo5f2TdCCJ/8QFVWEvIUfIRPREszNJ8m9iuSqv"
    "EUZgE6ZCzZibcIY3wa9Roxzd/wadpQqD+Kif35V6jZq4fDaEpRxtoJ6y5xL2EF4EUsMXa03SIpoL"
    "wN/NP1nR8R4aSn69ycihaQIcD8zr47A+4cp2KtkOY3jX8Ask+VjbEQ==";
// Has to stay the partner of kRsaCertificate: in key transport the content key is encrypted to the
// certificate's public key, and only the matching private key recovers it.
inline constexpr const char* kRsaKey =
    "MIITyXIOAMVKTtxwhzpF6m0NVUNAMYVZMYCrozAcSbVUZdSQAEMu3Va5VB63jFla1BYaqtepBFuh"
    "w21z8w6A3SDxlkvhbdoaRWgAOULsPTx0E9B8AMe8Qe6PaWZV0HKrQA0uBZYb/trmn3q4G4zS4YuT"
    "nqu0G5C7AvDGVU4sft2p+eEcw555TmJXbNkdxnpNO8dqUd0x6PGcnKNnyd9EVy1zhgBZXT1iUTCx"
    "o+ZBGGQ8vpYGZcX5oCybsBC9sxWi8mQHlW6DpVL2duN5AUuD7TCBC+FW1TNaS/m5hh8gojB9wizj"
    "VASGCgD14oBMsdEDtblbHODMhPlXprsH8XPt6jmoZtYMEtHb+jxtnfN6G573lWLn4mt/TFeedil8"
    "0cRXwal3o7lZAgMBAAECggEACMRZnF77UDxw/k7Ln28RIMWXQDGb1g1M8u9FAE6PBT1xnr9lL19h"
    "9yEcrLTycJvRH4AkNP8/OBQJ6Vk4BBAEuk8hMCErvNmKyPcb1hDFtx+sQck+OYR+Dz5FY3PZiY12"
    "a9zdKcIwIs/rtR1pLiL0vSPK1WiZsDynSbshMq1Ku/NjKc86mpBmV1TzmYyLFJmkT87NmRfNhNm7"
    "QGXD2oLmBAETj2xZqs5Ib/YDQCkhD7pCVkndzdjUIYIllXkkKgCipF/+yOqcAB1i8sJ+/W5cbZcc"
    "yol8j8Qpa6WGCKMGmfCAdiW65YJwAFsy4HU1K0jzSkUbbHSQPFQlrlCxLr2SiQKBgQDpCQla8EGT"
    "7ygOGqpZbVQgyYRYpfAYDRxYv87Dgz94STvR5VuCCi2By1pgPqpA4JVdzmakI0h2LWPGh2mxbUUJ"
    "sz8XWOFberJ2eQJDEvQd1xCN8a8/usxM1XKfpwz6+7qK0fRaaeCVR8/4mCfnQ9FU9VnmrfkExOSO"
    "1YTXi4O1owKBgQDFq5hm64cg3b7JT1afYsLKCkjln8OJ/85VdEt2KeTt/vqiN909VXYL9aogdCER"
    "73iplfak6NJEHpYEcNg8NhaEjNlN2FPKZhlDHqMlC9CHkFBUP2Pt79HWoq4pkpedMzq96Oe+TP/l"
    "n+AaGSdxKUAl1YtvXvxLkz+EzpFPCX8s0wKBgExZiZch4Fp3oMf+NJHYIBgd7h6dP2yh3we00Cl+"
    "du0SEWdTngedDgvYdGPUJDPdYRK67SYZ6UPO20HQW/ClvFjRQXqExFEUgiQOwY74RsMAE4xuAtz+"
    "drE1vbhRIw+YKiYRY927krlWLe1k7K34qj0LpcjOdyf42mlxy3RTYXPBAoGAKxwqZ7/UP6m800C3"
    "Xpl2bAPkNBgs2CrvABoV3xZx9CnY1YojeR3rWd5hFSTelX/JrAqluP+B5BNbmmpV7oPJU204c07L"
    "r2em+Ml0wT6bYwVpT4Znr9vOwuXF4BE1ebZTiFmEOS+n25eLk4WK4ZYihF3XRBnOIllh0AARFtC2"
    "aLsCgYADToV7NOa7yEuTgQHKhJgpJlUxltQ1DRlfZN6un+SYcQqw4tkfGuxOsrd055iV9QFDcBK5"
    "sd+ekovpXACEbtdVUOLzGHwx/jG628pZm5Y+Skjx8cLcn1Nn1pmznM6Z3zpIc7icaZdfAdt2x2TB"
    "jnsazqIa69MBZy7robyxIlcapg==";
// Takes the other way to the content key: in key agreement it is wrapped under a key derived from
// both sides' keys, so this pair exercises steps that the RSA pair does not.
inline constexpr const char* kEcCertificate =
    "MIIBezCCASGgAwIBAgIUJPvvJUuUXjua4rr64t45IvDtmCowCgYIKoZIzj0EAwIwEjEQMA4GA1UE"
    "AwwHRnV6eiBFQzAgFw0yNjEyMjQwMTA4MTJaGA8yMTI2MTEzMDAxMDgxMlowEjEQMA4GA1UEAwwH"
    "RnV6eiBFQzBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGUHdqXkL4xlpXotzL3eH5qc8tGgktx9"
    "6osfRjWtX3TnmTnrmtn5OKIPMOKz8gtziHvmOrFc2i71e6NfNMLWo/qjUzBRMB0GA1UdDgQWBBRp"
    "oQw1XKxF8ED9wk2Cq+wUVMBEgzAfBgNVHSMEGDAWgBRpoQw1XKxF8ED9wk2Cq+wUVMBEgzAPBgNV"
    "HRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0gAMEUCIQCgowKu5s2L//fPZOpk0+Q6Lnk07ghiFOTA"
    "MBNsMDYVVgIgANC0bHskgZJT2lWKt66oMDVdzP3ZygM01Q6EIwcrEvQ=";
// Has to stay the partner of kEcCertificate: the agreement combines this private key with the
// originator's public key carried in the envelope, and another key would derive a different
// wrapping key.
inline constexpr const char* kEcKey =
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgE86flqhcZ3MehrPQdgjasdbzBD8T"
    "xc9JxKOWWw+6OFmhRANCAARlB3al5C+MZaV6Lcy93h+anPLRoJLcfeqLH0Y1rV9055k565rZ+Tii"
    "DzDis/ILc4h75jqxXNou9XujXzTC1qP6";

}  // namespace fuzzrecipients
