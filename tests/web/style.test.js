import { beforeEach, describe, expect, it } from "vitest";
import { loadBody, readRepoFile } from "./page-fixture.js";

const css = readRepoFile("web", "src", "style.css");
const indexHtml = readRepoFile("web", "index.html");

beforeEach(() => {
  document.head.innerHTML = "";
  const style = document.createElement("style");
  style.textContent = css;
  document.head.appendChild(style);
  loadBody(document, indexHtml);
});

const styleOf = (el) => getComputedStyle(el);

describe("shared stylesheet on the start page", () => {
  it.each([
    ["--bg", "#0b0d10"],
    ["--fg", "#e8eaed"],
    ["--muted", "#9aa0a6"],
    ["--accent", "#6a5cff"],
    ["--accent2", "#00d4b4"],
  ])("defines %s as %s in the dark look, and another in the light one", (name, value) => {
    const rules = [...document.styleSheets[0].cssRules];
    const dark = rules.find((r) => r.selectorText === ":root");
    expect(dark.style.getPropertyValue(name).trim()).toBe(value);
    expect(dark.style.getPropertyValue("color-scheme").trim()).toBe("dark");
    const light = rules.find((r) => r.conditionText === "(prefers-color-scheme: light)");
    const root = [...light.cssRules].find((r) => r.selectorText === ":root");
    expect(root.style.getPropertyValue(name).trim()).not.toBe(value);
    expect(root.style.getPropertyValue("color-scheme").trim()).toBe("light");
  });

  it("really hides the hidden failure block and spinner", () => {
    const fail = document.getElementById("fail");
    const spinner = document.getElementById("spinner");
    expect(styleOf(fail).display).toBe("none");
    fail.hidden = false;
    expect(styleOf(fail).display).not.toBe("none");
    expect(styleOf(document.querySelector(".actions")).display).toBe("flex");
    spinner.hidden = true;
    expect(styleOf(spinner).display).toBe("none");
  });

  it.each([
    [".splash", { display: "flex", "flex-direction": "column", position: "relative" }],
    [
      ".logo",
      {
        width: "56px",
        height: "56px",
        "font-size": "30px",
        "font-weight": "800",
      },
    ],
    ["#gear", { position: "absolute", right: "16px", bottom: "16px", width: "34px" }],
    ["#status", { "font-size": "13px", "min-height": "18px" }],
    ["#settings", { background: "transparent" }],
  ])("styles %s", (selector, expected) => {
    const style = styleOf(document.querySelector(selector));
    for (const [prop, value] of Object.entries(expected))
      expect([prop, style.getPropertyValue(prop)]).toEqual([prop, value]);
  });
});
