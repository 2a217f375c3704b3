#!/usr/bin/env python3
"""deploy/Containerfile and deploy/kubernetes/ agree with each other and
with the program's settings: the port the settings give is the one the
container exposes and the probes ask; the probes ask /health; the pod's
grace period outlasts the drain and the close after it; the settings come
from the ConfigMap, mounted read-only where the container reads them; the
Service and the autoscaler name what exists; the image is Debian 12 slim,
installs the package without recommendations and fetches nothing when it
starts. Defaults are read from src/settings/SettingsTable.h.

    cluster_files_test.py <source folder>
"""

import os
import re
import sys

import yaml

failures = []
# The program's close after the drain (Program.cpp, kStopGrace).
CLOSE_S = 2


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def default_of(source, key):
    table = open(os.path.join(source, "src/settings/SettingsTable.h")).read()
    row = re.search(r'\.key = "%s",\s*\.kind = SettingKind::\w+,\s*\.number = (\d+)' % key, table)
    return int(row.group(1)) if row else None


def ini_values(text):
    values = {}
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if value:
            values[key.strip()] = value.split(":", 1)[-1]
    return values


def main():
    source = sys.argv[1]
    kube = os.path.join(source, "deploy/kubernetes")
    docs = {}
    for name in sorted(os.listdir(kube)):
        for doc in yaml.safe_load_all(open(os.path.join(kube, name))):
            docs[doc["kind"]] = doc
    for kind in ("Deployment", "Service", "ConfigMap", "HorizontalPodAutoscaler"):
        if not check(kind in docs, "deploy/kubernetes/ has no " + kind):
            return 1
    deployment, service = docs["Deployment"], docs["Service"]
    config, hpa = docs["ConfigMap"], docs["HorizontalPodAutoscaler"]

    settings = ini_values(config["data"]["Vistrel.ini"])
    port = int(settings.get("HttpPort", default_of(source, "HttpPort")))
    drain = int(settings.get("DrainSeconds", default_of(source, "DrainSeconds")))
    pod = deployment["spec"]["template"]["spec"]
    check(pod["terminationGracePeriodSeconds"] > drain + CLOSE_S,
          "the grace period %s does not outlast a drain of %d s and the close"
          % (pod["terminationGracePeriodSeconds"], drain))
    (container,) = pod["containers"]
    ports = {p["name"]: p["containerPort"] for p in container["ports"]}
    check(ports.get("http") == port, "the container's port %r is not HttpPort %d" % (ports, port))
    for probe in ("readinessProbe", "livenessProbe"):
        get = container.get(probe, {}).get("httpGet", {})
        check(get.get("path") == "/health" and get.get("port") in ("http", port),
              "%s does not ask /health on the service's port: %r" % (probe, get))
    live = container["livenessProbe"]
    check(live["periodSeconds"] * live["failureThreshold"] > drain,
          "the liveness probe would end a copy while it drains")
    check(container["readinessProbe"]["periodSeconds"] * container["readinessProbe"].get(
          "failureThreshold", 3) < drain, "a draining copy stays ready through its drain")
    requests = container.get("resources", {}).get("requests", {})
    check("memory" in requests and "cpu" in requests, "no resource requests: %r" % requests)

    volumes = {v["name"]: v for v in pod["volumes"]}
    mounts = {m["mountPath"]: m for m in container["volumeMounts"]}
    settings_mount = mounts.get("/etc/vistrel", {})
    check(settings_mount.get("readOnly") is True, "the settings are not mounted read-only")
    check(volumes.get(settings_mount.get("name"), {}).get("configMap", {}).get("name")
          == config["metadata"]["name"], "the settings volume is not the ConfigMap")

    labels = deployment["spec"]["template"]["metadata"]["labels"]
    check(all(labels.get(k) == v for k, v in service["spec"]["selector"].items()),
          "the Service selects no pod of the Deployment")
    check(any(p["targetPort"] in ("http", port) for p in service["spec"]["ports"]),
          "the Service does not reach the service's port")
    target = hpa["spec"]["scaleTargetRef"]
    check(target["kind"] == "Deployment" and target["name"] == deployment["metadata"]["name"],
          "the autoscaler scales %r" % target)
    check(any(m["type"] == "Resource" and m["resource"]["name"] == "cpu"
              for m in hpa["spec"]["metrics"]), "the autoscaler does not look at CPU")
    check("vistrel_requests_waiting" in open(os.path.join(kube, "hpa.yaml")).read(),
          "the autoscaler's file does not name the waiting requests")

    image = open(os.path.join(source, "deploy/Containerfile")).read()
    check(re.search(r"^ARG BASE=\S*debian:12-slim$", image, re.M) and
          re.search(r"^FROM \$\{BASE\}$", image, re.M), "the image is not Debian 12 slim")
    check("apt-get install -y --no-install-recommends /tmp/vistrel_" in image,
          "the image does not install the package without recommendations")
    check(re.search(r"^EXPOSE %d$" % port, image, re.M), "the image does not expose %d" % port)
    check(re.search(r"^STOPSIGNAL SIGTERM$", image, re.M), "the image does not stop with SIGTERM")
    entry = re.search(r"^ENTRYPOINT (.*)$", image, re.M)
    check(entry and "/etc/vistrel/Vistrel.ini" in entry.group(1)
          and not re.search(r"apt|curl|wget|http", entry.group(1)),
          "the image's start reads the settings and fetches nothing")
    baked = re.search(r"printf '%s\\n' (.*?)> /etc/vistrel/Vistrel.ini", image, re.S)
    check(baked and "'HttpPort=dword:%d'" % port in baked.group(1),
          "the image's own settings use another port")
    if failures:
        return 1
    print("cluster files: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
